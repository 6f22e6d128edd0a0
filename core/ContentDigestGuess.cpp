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

ContentDigestGuess::Guess ContentDigestGuess::guess(QByteArrayView fileBytes)
{
    const qsizetype startTag = fileBytes.indexOf("<content");
    const qsizetype afterStartTag = startTag < 0 ? -1 : fileBytes.indexOf('>', startTag) + 1;
    const qsizetype endTag = fileBytes.lastIndexOf("</content");
    if (afterStartTag <= 0 || endTag < afterStartTag)
        return {};
    const QByteArrayView content = fileBytes.sliced(afterStartTag, endTag - afterStartTag);
    return {content, computeContentDigest(content)};
}
