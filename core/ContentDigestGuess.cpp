#include "core/ContentDigestGuess.h"

#include "core/ConfigChecksum.h"

#include <system_error>

namespace {

// Whether a tag named "content" starts at this place: its name is followed by
// a blank, the end of the tag, or the "/" of an empty-element tag. A longer
// name such as "contents" is another tag.
bool isContentTag(QByteArrayView bytes, qsizetype at, qsizetype markerLength)
{
    const qsizetype after = at + markerLength;
    if (after >= bytes.size())
        return false;
    const char next = bytes[after];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

// The UTF-16 units that valid UTF-8 bytes decode to: one per character, two
// for one outside the basic plane (a four-byte sequence).
qint64 utf16Units(QByteArrayView bytes)
{
    qint64 units = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

} // namespace

// Without a thread to run it on, the checks are simply done afterwards.
ContentDigestGuess::ContentDigestGuess(QByteArrayView fileBytes) : m_fileBytes(fileBytes)
{
    if (fileBytes.size() < MinimumBytes)
        return;
    try {
        m_guess = std::async(std::launch::async, &ContentDigestGuess::guess, fileBytes);
    } catch (const std::system_error &) {
    }
}

ContentDigestGuess::~ContentDigestGuess()
{
    if (m_guess.valid())
        m_guess.wait();
}

const ContentDigestGuess::Guess *ContentDigestGuess::result()
{
    if (!m_result && m_guess.valid())
        m_result = m_guess.get();
    return m_result ? &*m_result : nullptr;
}

bool ContentDigestGuess::fileIsPlainUtf8()
{
    if (const Guess *guessed = result())
        return guessed->plainUtf8;
    return isPlainUtf8(m_fileBytes);
}

std::optional<std::pair<qsizetype, qsizetype>> ContentDigestGuess::bytePlaces(qint64 afterStartTag,
                                                                               qint64 afterEndTag)
{
    const Guess *guessed = result();
    if (!guessed || guessed->contentUnits != afterStartTag || guessed->afterEndTagUnits != afterEndTag)
        return std::nullopt;
    return std::pair(guessed->content.data() - m_fileBytes.data(), guessed->afterEndTag);
}

QByteArray ContentDigestGuess::digestOf(QByteArrayView content)
{
    const Guess *guessed = result();
    m_digestGuessed =
        guessed && guessed->content.data() == content.data() && guessed->content.size() == content.size();
    return m_digestGuessed ? guessed->digest : computeContentDigest(content);
}

std::optional<QByteArrayView> ContentDigestGuess::contentOfSignedFile(QByteArrayView fileBytes)
{
    constexpr QByteArrayView startMarker("<content");
    constexpr QByteArrayView endMarker("</content");
    qsizetype startTag = fileBytes.indexOf(startMarker);
    while (startTag >= 0 && !isContentTag(fileBytes, startTag, startMarker.size()))
        startTag = fileBytes.indexOf(startMarker, startTag + 1);
    qsizetype endTag = fileBytes.lastIndexOf(endMarker);
    while (endTag >= 0 && !isContentTag(fileBytes, endTag, endMarker.size()))
        endTag = endTag == 0 ? -1 : fileBytes.lastIndexOf(endMarker, endTag - 1);
    const qsizetype afterStartTag = startTag < 0 ? -1 : fileBytes.indexOf('>', startTag) + 1;
    if (afterStartTag <= 0 || endTag < afterStartTag)
        return std::nullopt;
    return fileBytes.sliced(afterStartTag, endTag - afterStartTag);
}

// The reader counts its places after a UTF-8 byte-order mark.
ContentDigestGuess::Guess ContentDigestGuess::guess(QByteArrayView fileBytes)
{
    Guess guessed;
    guessed.plainUtf8 = isPlainUtf8(fileBytes);
    const std::optional<QByteArrayView> content = contentOfSignedFile(fileBytes);
    if (!guessed.plainUtf8 || !content)
        return guessed;
    const qsizetype contentStart = content->data() - fileBytes.data();
    const qsizetype contentEnd = contentStart + content->size();
    const qsizetype endTagClose = fileBytes.indexOf('>', contentEnd);
    if (endTagClose < 0)
        return guessed;
    const qsizetype skipped = fileBytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (contentStart < skipped)
        return guessed;
    guessed.content = *content;
    guessed.afterEndTag = endTagClose + 1;
    guessed.contentUnits = utf16Units(fileBytes.sliced(skipped, contentStart - skipped));
    guessed.afterEndTagUnits =
        guessed.contentUnits + utf16Units(fileBytes.sliced(contentStart, guessed.afterEndTag - contentStart));
    guessed.digest = computeContentDigest(*content);
    return guessed;
}
