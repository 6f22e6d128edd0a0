/*
 * Writes a freshly computed checksum into configuration text and scrambles passwords, both through
 * the project's core functions.
 */
#include "support/ConfigSigner.h"

#include "core/ConfigChecksum.h"
#include "core/StringScrambler.h"

QString signConfiguration(const QString &xml)
{
    const QString checksum = QString::fromLatin1(computeConfigChecksum(xml));
    const QString open = QStringLiteral("<checksum>");
    const QString close = QStringLiteral("</checksum>");
    const QString contentEnd = QStringLiteral("</content>");

    // Look after the content first, so a <checksum> text inside it is never touched.
    const qsizetype afterContent = qMax<qsizetype>(0, xml.indexOf(contentEnd));
    // Without "</content>" indexOf gives -1, which qMax turns into 0, so the whole text is
    // searched.
    qsizetype start = xml.indexOf(open, afterContent);
    if (start < 0)
        start = xml.indexOf(open);
    const qsizetype end = start < 0 ? -1 : xml.indexOf(close, start);

    QString signedXml = xml;
    if (start >= 0 && end >= 0) {
        const qsizetype textStart = start + open.size();
        // In "<checksum>ab</checksum>" at position 0, textStart is 10 and end is 12, so just the
        // two old characters are replaced.
        signedXml.replace(textStart, end - textStart, checksum);
    } else {
        const qsizetype at = xml.indexOf(contentEnd);
        const qsizetype insertAt = at < 0 ? xml.size() : at + contentEnd.size();
        signedXml.insert(insertAt, open + checksum + close);
    }
    return signedXml;
}

QString scramblePassword(const QString &password)
{
    return QString::fromLatin1(scrambleHex(password.toLatin1()));
}
