#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <future>
#include <optional>
#include <utility>

// The checksum work on a large configuration, done on a second thread while
// the XML reader parses the same bytes: whether the bytes are plain UTF-8,
// and the digest of the content. Only the reader knows where the content
// element is, and only at the end of its pass; the guess takes the place a
// signed file has it (contentOfSignedFile) and counts only when it is the
// very place the reader found. Any other file is checked afresh, as without
// a guess.
//
// The bytes must stay unchanged until the guess is dropped.
class ContentDigestGuess
{
public:
    // Files smaller than this are checked in less time than a thread takes
    // to start.
    static constexpr qsizetype MinimumBytes = 1 << 20;

    explicit ContentDigestGuess(QByteArrayView fileBytes);
    // Waits for the thread, if one was started.
    ~ContentDigestGuess();
    ContentDigestGuess(const ContentDigestGuess &) = delete;
    ContentDigestGuess &operator=(const ContentDigestGuess &) = delete;

    // isPlainUtf8 of the file's bytes.
    bool fileIsPlainUtf8();
    // The byte places of the content when the reader's places (UTF-16 units
    // after a byte-order mark, as ConfigContentSpan counts) are the guessed
    // ones: just after the start tag, just after the end tag.
    std::optional<std::pair<qsizetype, qsizetype>> bytePlaces(qint64 afterStartTag, qint64 afterEndTag);
    // The digest of this content (computeContentDigest's), guessed or
    // computed now.
    QByteArray digestOf(QByteArrayView content);
    // Whether digestOf answered with the digest made on the second thread,
    // sparing the reader's thread a pass over the content.
    bool digestWasGuessed() const { return m_digestGuessed; }

    // Where a signed file has its content: after the first start tag named
    // "content", up to the last end tag of that name. None when either is
    // missing or the end comes first.
    static std::optional<QByteArrayView> contentOfSignedFile(QByteArrayView fileBytes);

private:
    struct Guess
    {
        bool plainUtf8 = false;
        QByteArrayView content;
        // Just after the content's end tag.
        qsizetype afterEndTag = -1;
        // The same places in UTF-16 units.
        qint64 contentUnits = -1;
        qint64 afterEndTagUnits = -1;
        QByteArray digest;
    };
    static Guess guess(QByteArrayView fileBytes);
    const Guess *result();

    QByteArrayView m_fileBytes;
    std::future<Guess> m_guess;
    std::optional<Guess> m_result;
    bool m_digestGuessed = false;
};
