#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class LogUploadInformation;
}

// Asks for the comment that goes with an uploaded log; OK uploads, Cancel,
// Escape and closing do not (the standard dialog result).
class LogUploadInformation : public QDialog
{
    Q_OBJECT

public:
    explicit LogUploadInformation(QWidget *parent = nullptr);
    ~LogUploadInformation() override;

    // The comment exactly as typed, line breaks included.
    QString getComment() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::LogUploadInformation *m_ui;
};
