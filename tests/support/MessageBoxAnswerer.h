#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the message boxes that the code under test opens, so that a modal
// box does not block the test. While the object lives it looks for shown
// QMessageBox windows, records each one and presses a button: the next queued
// answer, else the box's escape button (else its default, else its first).
class MessageBoxAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    };

    MessageBoxAnswerer();

    // The answer to the next box that appears (queued in order).
    void queue(QMessageBox::StandardButton answer) { m_answers.append(answer); }
    QList<Box> boxes() const { return m_boxes; }
    // Also prints "title: text" of each box to standard output as it is
    // answered: for child processes that may end right after the box.
    void setEcho(bool echo) { m_echo = echo; }
    // The boxes as "title: text" lines, for failure messages.
    QString describe() const;

private:
    void answerOpenBoxes();

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    QList<Box> m_boxes;
    bool m_echo = false;
};
