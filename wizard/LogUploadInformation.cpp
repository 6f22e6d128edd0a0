/*
 * Wraps the generated form and returns its comment field as plain text.
 */
#include "wizard/LogUploadInformation.h"

#include "ui_LogUploadInformation.h"

#include <QEvent>

LogUploadInformation::LogUploadInformation(QWidget *parent) : QDialog(parent), m_ui(new Ui::LogUploadInformation)
{
    m_ui->setupUi(this);
}

LogUploadInformation::~LogUploadInformation()
{
    delete m_ui;
}

QString LogUploadInformation::getComment() const
{
    return m_ui->userCommentEdit->toPlainText();
}

void LogUploadInformation::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // setupUi sets the texts only once, so a language change must set them again.
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}
