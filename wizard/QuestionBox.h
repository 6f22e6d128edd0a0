#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QObject;
class QWidget;

// Shows a message box and hands its answer to `answered` from whatever event
// loop is running when the user clicks. Unlike QMessageBox's static helpers it
// runs no loop of its own, so nothing waits inside it: a box that returned its
// answer only when its own loop unwound would hold the answer for as long as
// any work nested inside that loop (another box, a wait) kept running.
// The answer is dropped when the context goes first; a box closed without an
// answer (its window went) calls nothing.
void openQuestionBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, QObject *context,
                     std::function<void(QMessageBox::StandardButton)> answered);
