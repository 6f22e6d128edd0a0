#include "core/ConfigChecksum.h"

#include "core/StringScrambler.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QTextStream>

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

namespace {

// The text the load sees: the bytes through a text stream with the system's
// decoding (UTF-8 here) and byte-order-mark detection.
QString decodeAsTheLoadDoes(const QByteArray &fileBytes)
{
    QByteArray bytes = fileBytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextStream stream(&buffer);
    stream.setEncoding(QStringConverter::System);
    return stream.readAll();
}

// Whether decoding and encoding again gives the same bytes: valid UTF-8.
// A byte-order mark of UTF-16 or UTF-32 (which would switch the decoding) is
// never valid UTF-8, so such files take the decoding route too.
bool digestableInPlace(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

} // namespace

QByteArray computeConfigChecksumOfFile(const QByteArray &fileBytes)
{
    const QByteArrayView bytes(fileBytes);
    const qsizetype marker = bytes.indexOf(QByteArrayView("<content>"));
    // Without the start marker the content starts at the eighth character,
    // which only the decoded text can tell.
    if (marker < 0 || !digestableInPlace(bytes))
        return computeConfigChecksum(decodeAsTheLoadDoes(fileBytes));

    // The markers are ASCII, so in valid UTF-8 their byte positions mark the
    // same text as their character positions would.
    const qsizetype start = marker + 9;
    qsizetype end = bytes.indexOf(QByteArrayView("</content>"));
    if (end < start)
        end = bytes.size();

    // " & " counts as " &amp; ", taken left to right without overlap.
    KeyedDigestBuilder digest;
    const QByteArrayView content = bytes.sliced(start, end - start);
    qsizetype from = 0;
    for (qsizetype found; (found = content.indexOf(QByteArrayView(" & "), from)) >= 0; from = found + 3) {
        digest.add(content.data() + from, found - from);
        digest.add(" &amp; ", 7);
    }
    digest.add(content.data() + from, content.size() - from);
    return digest.result();
}

bool hasSingleContentMarkers(const QByteArray &fileBytes)
{
    const QString text = decodeAsTheLoadDoes(fileBytes);
    return text.count(QLatin1String("<content>")) == 1 && text.count(QLatin1String("</content>")) == 1;
}
