#include "wizard/QuestionBox.h"

#include <QObject>
#include <QWidget>

void openQuestionBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, QObject *context,
                     std::function<void(QMessageBox::StandardButton)> answered)
{
    auto *box = new QMessageBox(icon, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A standard button ends the box with its own value as the result.
    QObject::connect(box, &QMessageBox::finished, context, [answered = std::move(answered)](int result) {
        answered(static_cast<QMessageBox::StandardButton>(result));
    });
    box->open();
}
