#include "core/ConfigChecksum.h"

#include "core/StringScrambler.h"

QString extractChecksumContent(const QString &fileText)
{
    static const QString startMarker = QStringLiteral("<content>");
    static const QString endMarker = QStringLiteral("</content>");

    // An absent start marker counts as position -1, so the content starts at 8.
    const qsizetype start = fileText.indexOf(startMarker) + startMarker.size();
    if (start > fileText.size())
        return QString();
    qsizetype end = fileText.indexOf(endMarker);
    if (end < start)
        end = fileText.size();

    QString content = fileText.mid(start, end - start);
    content.replace(QStringLiteral(" & "), QStringLiteral(" &amp; "));
    return content;
}

QByteArray computeConfigChecksum(const QString &fileText)
{
    return keyedDigest(extractChecksumContent(fileText).toUtf8());
}
