#pragma once

#include <QDialog>

class Logger;
class XMLConfigParser;

namespace Ui {
class HelpdeskDialog;
}

// The helpdesk's contact details from the configuration's contact block; a
// click on the web address opens it in the browser.
class Helpdesk : public QDialog
{
    Q_OBJECT

public:
    Helpdesk(QWidget *parent, XMLConfigParser *parser, Logger *logger);
    ~Helpdesk() override;

private slots:
    void helpUrlClicked();

private:
    XMLConfigParser *m_parser; // not owned
    Logger *m_logger;          // not owned
    Ui::HelpdeskDialog *m_ui;
};
