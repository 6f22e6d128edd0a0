#pragma once

#include <QDialog>

namespace Ui {
class PleaseWait;
}

// A frameless, application-modal notice shown while the support file is made
// or the log is uploaded; it has no buttons and its maker removes it.
class PleaseWait : public QDialog
{
    Q_OBJECT

public:
    explicit PleaseWait(QWidget *parent = nullptr);
    ~PleaseWait() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::PleaseWait *m_ui;
};
