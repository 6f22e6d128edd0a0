#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// What a label shows, as text: its text read as the label reads it (as
// markup when the label's format says so, or says "automatic" and the text
// looks like markup), tags applied and images as object-replacement marks.
inline QString shownText(const QLabel *label)
{
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
