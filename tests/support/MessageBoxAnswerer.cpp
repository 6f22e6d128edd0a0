#include "support/MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <cstdio>

MessageBoxAnswerer::MessageBoxAnswerer()
{
    // Boxes run their own event loop; the timer fires inside it.
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBoxes);
    m_timer.start(10);
}

QString MessageBoxAnswerer::describe() const
{
    QStringList lines;
    for (const Box &box : m_boxes)
        lines.append(box.title + QStringLiteral(": ") + box.text);
    return lines.join(QLatin1Char('\n'));
}

void MessageBoxAnswerer::answerOpenBoxes()
{
    // A box's answer may delete other windows at once (a page that its
    // answer ends): each is looked at only while it still exists.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        auto *box = qobject_cast<QMessageBox *>(window.data());
        if (!box || !box->isVisible() || box->property("bh_answered").toBool())
            continue;
        box->setProperty("bh_answered", true);

        QAbstractButton *button = nullptr;
        if (!m_answers.isEmpty())
            button = box->button(m_answers.takeFirst());
        if (!button)
            button = box->escapeButton();
        if (!button)
            button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        m_boxes.append({box->icon(), box->windowTitle(), box->text(), box->standardButtons(),
                        button ? box->standardButton(button) : QMessageBox::NoButton});
        if (m_echo) {
            printf("%s\n", qPrintable(box->windowTitle() + QStringLiteral(": ") + box->text()));
            fflush(stdout);
        }
        if (button)
            button->click();
    }
}
