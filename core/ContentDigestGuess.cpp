#include "core/ContentDigestGuess.h"

#include "core/ConfigChecksum.h"

ContentDigestGuess::ContentDigestGuess(QByteArrayView fileBytes)
{
    if (fileBytes.size() >= MinimumBytes)
        m_guess = std::async(std::launch::async, &ContentDigestGuess::guess, fileBytes);
}

ContentDigestGuess::~ContentDigestGuess()
{
    if (m_guess.valid())
        m_guess.wait();
}

QByteArray ContentDigestGuess::digestOf(QByteArrayView content)
{
    if (m_guess.valid()) {
        const Guess guessed = m_guess.get();
        if (guessed.content.data() == content.data() && guessed.content.size() == content.size())
            return guessed.digest;
    }
    return computeContentDigest(content);
}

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

} // namespace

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

ContentDigestGuess::Guess ContentDigestGuess::guess(QByteArrayView fileBytes)
{
    const std::optional<QByteArrayView> content = contentOfSignedFile(fileBytes);
    if (!content)
        return {};
    return {*content, computeContentDigest(*content)};
}
