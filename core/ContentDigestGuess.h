#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <future>
#include <optional>

// The content digest of a large configuration, worked out on a second thread
// while the XML reader parses the same bytes. Only the reader knows where the
// content element is, and only at the end of its pass; the guess takes the
// place a signed file has it (contentOfSignedFile) and counts only when it
// names the very bytes the reader found. Any other file is digested afresh,
// as without a guess.
//
// The bytes must stay unchanged until the guess has been taken or dropped.
class ContentDigestGuess
{
public:
    // Files smaller than this are digested in less time than a thread takes
    // to start.
    static constexpr qsizetype MinimumBytes = 1 << 20;

    explicit ContentDigestGuess(QByteArrayView fileBytes);
    // Waits for the thread, if one was started.
    ~ContentDigestGuess();
    ContentDigestGuess(const ContentDigestGuess &) = delete;
    ContentDigestGuess &operator=(const ContentDigestGuess &) = delete;

    // The digest of this content (computeContentDigest's), guessed or
    // computed now.
    QByteArray digestOf(QByteArrayView content);

    // Where a signed file has its content: after the first start tag named
    // "content", up to the last end tag of that name. None when either is
    // missing or the end comes first.
    static std::optional<QByteArrayView> contentOfSignedFile(QByteArrayView fileBytes);

private:
    struct Guess
    {
        QByteArrayView content;
        QByteArray digest;
    };
    static Guess guess(QByteArrayView fileBytes);

    std::future<Guess> m_guess;
};
