/*
 * Builds the notice from its generated form and renews its texts when the language changes while
 * it is open.
 */
#include "wizard/PleaseWait.h"

#include "ui_PleaseWait.h"

#include <QEvent>

PleaseWait::PleaseWait(QWidget *parent) : QDialog(parent), m_ui(new Ui::PleaseWait)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
}

PleaseWait::~PleaseWait()
{
    // Frees only the form's pointers; the widgets are the dialog's children and go with it.
    delete m_ui;
}

void PleaseWait::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}
