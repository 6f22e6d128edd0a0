#include "core/ConfigChecksum.h"

#include "core/ConfigContentSpan.h"
#include "core/ContentDigestGuess.h"
#include "core/StringScrambler.h"

#include <QBuffer>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cstring>
#include <optional>
#include <utility>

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

QByteArray computeContentDigest(QByteArrayView content)
{
    // " & " counts as " &amp; ", taken left to right without overlap.
    KeyedDigestBuilder digest;
    if (content.isEmpty())
        return digest.result();
    const char *from = content.data();
    const char *const end = from + content.size();
    while (const void *found = memmem(from, size_t(end - from), " & ", 3)) {
        const char *ampersand = static_cast<const char *>(found);
        digest.add(from, ampersand - from);
        digest.add(" &amp; ", 7);
        from = ampersand + 3;
    }
    digest.add(from, end - from);
    return digest.result();
}

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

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

bool hasWideUnicodeMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4));
}

bool namesUtf8(const QString &encoding)
{
    return encoding.isEmpty() || encoding.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) == 0
           || encoding.compare(QLatin1StringView("UTF8"), Qt::CaseInsensitive) == 0;
}

// The byte offset in valid UTF-8 of the UTF-16 offset wanted, counting on from
// a known pair of offsets; -1 when it falls inside a character or past the end.
qsizetype byteOffsetOf(QByteArrayView bytes, qsizetype at, qint64 units, qint64 wanted)
{
    const char *const data = bytes.data();
    const qsizetype size = bytes.size();
    while (units < wanted && at < size) {
        quint64 word;
        if (wanted - units >= 8 && size - at >= 8) {
            std::memcpy(&word, data + at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                units += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(data[at]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        at += length;
        units += length == 4 ? 2 : 1; // a surrogate pair
    }
    return units == wanted && at <= size ? at : -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length of the qualified name a tag text starts with (the text after
// "<" or "</"): it runs to a blank, "/" or ">".
qsizetype nameLength(QByteArrayView tag)
{
    qsizetype length = 0;
    while (length < tag.size() && !isBlank(tag[length]) && tag[length] != '/' && tag[length] != '>')
        ++length;
    return length;
}

// The configuration reader matches local names.
bool isContentName(QByteArrayView name)
{
    return name.sliced(name.lastIndexOf(':') + 1) == QByteArrayView("content");
}

// The content's text, found from where the reader said its tags end. A start
// tag holds no "<" (not even in an attribute value), nor does an end tag, so
// the last "<" before each place opens the tag. Null when the places are not
// a content element's tags (the element came from an entity, say).
std::optional<QByteArrayView> contentBetweenTags(QByteArrayView bytes, qsizetype afterStart, qsizetype afterEnd)
{
    if (afterStart < 2 || afterEnd < afterStart || bytes[afterStart - 1] != '>')
        return std::nullopt;
    const QByteArrayView beforeStart = bytes.first(afterStart - 1);
    const qsizetype startTag = beforeStart.lastIndexOf('<');
    if (startTag < 0)
        return std::nullopt;
    const QByteArrayView startName = beforeStart.sliced(startTag + 1);
    if (!isContentName(startName.first(nameLength(startName))))
        return std::nullopt;
    if (beforeStart.endsWith('/')) // an empty-element tag
        return afterEnd == afterStart ? std::optional(bytes.sliced(afterStart, 0)) : std::nullopt;

    if (afterEnd == afterStart || bytes[afterEnd - 1] != '>')
        return std::nullopt;
    const QByteArrayView content = bytes.sliced(afterStart, afterEnd - 1 - afterStart);
    const qsizetype endTag = content.lastIndexOf('<');
    if (endTag < 0 || !content.sliced(endTag).startsWith("</"))
        return std::nullopt;
    QByteArrayView endName = content.sliced(endTag + 2);
    while (!endName.isEmpty() && isBlank(endName.back()))
        endName.chop(1);
    if (nameLength(endName) != endName.size() || !isContentName(endName))
        return std::nullopt;
    return content.first(endTag);
}

bool refersToAny(QByteArrayView content, const QStringList &entities)
{
    for (const QString &entity : entities) {
        const QByteArray reference = '&' + entity.toUtf8() + ';';
        if (memmem(content.data(), size_t(content.size()), reference.constData(), size_t(reference.size())))
            return true;
    }
    return false;
}

// The byte places of the reader's two places in valid UTF-8 text whose first
// `skipped` bytes the reader did not count; none when either falls inside a
// character or past the end.
std::optional<std::pair<qsizetype, qsizetype>> bytePlaces(QByteArrayView text, qsizetype skipped,
                                                          const ConfigContentSpan &span)
{
    const qsizetype afterStart = byteOffsetOf(text, skipped, 0, span.afterStartTag());
    const qsizetype afterEnd =
        afterStart < 0 ? -1 : byteOffsetOf(text, afterStart, span.afterStartTag(), span.afterEndTag());
    if (afterEnd < 0)
        return std::nullopt;
    return std::pair(afterStart, afterEnd);
}

// The digest of the content of valid UTF-8 text whose first `skipped` bytes
// the reader did not count.
QByteArray digestSpan(QByteArrayView text, qsizetype skipped, const ConfigContentSpan &span,
                      ContentDigestGuess *guess)
{
    std::optional<std::pair<qsizetype, qsizetype>> places =
        guess ? guess->bytePlaces(span.afterStartTag(), span.afterEndTag()) : std::nullopt;
    if (!places)
        places = bytePlaces(text, skipped, span);
    if (!places)
        return QByteArray();
    const auto [afterStart, afterEnd] = *places;
    const std::optional<QByteArrayView> content = contentBetweenTags(text, afterStart, afterEnd);
    if (!content || refersToAny(*content, span.declaredEntities()))
        return QByteArray();
    return guess ? guess->digestOf(*content) : computeContentDigest(*content);
}

} // namespace

bool isPlainUtf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8() && !std::memchr(bytes.data(), 0, size_t(bytes.size()));
}

QByteArray computeContentChecksum(const QByteArray &fileBytes, const ConfigContentSpan &span,
                                  ContentDigestGuess *guess)
{
    if (!span.isSingle())
        return QByteArray();
    // A UTF-16 or UTF-32 file is digested from its UTF-8 form, which has the
    // same characters at the same places.
    if (hasWideUnicodeMark(fileBytes)) {
        if (!span.declaredEncoding().isEmpty() && !span.declaredEncoding().startsWith(QLatin1StringView("UTF-"), Qt::CaseInsensitive))
            return QByteArray();
        return digestSpan(decodeAsTheLoadDoes(fileBytes).toUtf8(), 0, span, nullptr);
    }
    // Anything the reader decoded otherwise than as UTF-8 (another declared
    // encoding, or UTF-16 guessed from zero bytes) has other characters at the
    // reader's places; and UTF-8 that is not valid decodes to the same text
    // for different bytes.
    if (!namesUtf8(span.declaredEncoding()) || !(guess ? guess->fileIsPlainUtf8() : isPlainUtf8(fileBytes)))
        return QByteArray();
    return digestSpan(fileBytes, fileBytes.startsWith(Utf8Mark) ? 3 : 0, span, guess);
}

QByteArray computeConfigChecksumOfFile(const QByteArray &fileBytes)
{
    QXmlStreamReader reader(fileBytes);
    ConfigContentSpan span;
    while (!reader.atEnd()) {
        reader.readNext();
        span.observe(reader);
    }
    return reader.hasError() ? QByteArray() : computeContentChecksum(fileBytes, span);
}
