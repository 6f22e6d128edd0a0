/*
 * Copies the logger's lines into the form's list in the constructor and keeps no pointer to the
 * logger.
 */
#include "wizard/LogDialog.h"

#include "core/Logger.h"

#include "ui_LogDialog.h"

LogDialog::LogDialog(QWidget *parent, Logger *logger) : QDialog(parent), m_ui(new Ui::logDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Brightharbour Logs"));
    m_ui->logItems->addItems(logger->getLines());
}

LogDialog::~LogDialog()
{
    delete m_ui;
}
