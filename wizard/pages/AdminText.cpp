#include "wizard/pages/AdminText.h"

#include "core/config/MapVariables.h"

#include <QString>
#include <QTextDocument>

namespace AdminText {

QString forLabel(MapVariables &variables, const QString &text)
{
    // The format is the administrator's, judged as the label would judge the
    // text with no value in it.
    if (Qt::mightBeRichText(MapVariables::withLineBreaks(text)))
        return variables.map(text, MapVariables::Values::HtmlEscaped);
    const QString plain = variables.map(text);
    if (!Qt::mightBeRichText(plain))
        return plain;
    // A value made the plain text look like markup: all of it is shown as
    // text again, its spaces and line breaks as a plain label keeps them.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + plain.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace AdminText
