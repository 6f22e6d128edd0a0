#pragma once

#include "core/Md5.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <optional>

// The string scrambler (reversible hexadecimal form of a short text, used for the
// preset passwords of a configuration file) and the keyed digest of the
// configuration checksum. Both rest on one 42-byte key built from the build
// settings. Plain functions; the key is built once, under a once-only guard, and
// only read afterwards, so every function may be called from any thread.

// The scrambled form of a text without zero bytes: 8 upper-case hexadecimal
// characters per byte. The empty text scrambles to the empty text.
QByteArray scrambleHex(const QByteArray &text);

// The plain text of a scrambled form; lower-case hexadecimal is accepted. The empty
// text gives the empty text. No result for an odd length or for an input whose
// first unmasked byte is zero. Any other malformed input gives some unrelated text.
std::optional<QByteArray> unscrambleHex(const QByteArray &scrambled);

// 32 lower-case hexadecimal characters: MD5 of the text (blanks, carriage returns
// and line feeds removed) mixed with MD5 of the key.
QByteArray keyedDigest(const QByteArray &text);

// keyedDigest of a text taken in pieces. The blanks and line ends are dropped
// as the pieces go by, so a large text is neither copied nor walked twice.
class KeyedDigestBuilder
{
public:
    KeyedDigestBuilder();
    void add(const char *bytes, qsizetype length);
    QByteArray result();

private:
    void flush();

    QCryptographicHash m_hash; // the same MD5 as core/Md5.h, in larger steps
    char m_pending[16384];
    qsizetype m_pendingLength = 0;
};
