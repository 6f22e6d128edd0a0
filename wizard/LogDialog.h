#pragma once

#include <QDialog>

class Logger;

namespace Ui {
class logDialog;
}

// The log window of the Support menu: the program log as it stood when the
// dialog was made, one row per line. Lines logged later show only in a new
// dialog. OK, Escape and closing hide it; its owner deletes it.
class LogDialog : public QDialog
{
public:
    LogDialog(QWidget *parent, Logger *logger);
    ~LogDialog() override;

private:
    Ui::logDialog *m_ui;
};
