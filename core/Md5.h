#pragma once

#include <QByteArray>

#include <cstdint>

// MD5 message digest (RFC 1321) and the small byte-string helpers that the
// scrambler and the keyed digest are built from. Plain functions, no shared state.
// Texts come back as QByteArray, so nothing has to be released by hand.

struct Md5Context
{
    uint32_t count[2];      // bits taken in so far, low word first
    uint32_t state[4];      // registers A, B, C, D
    unsigned char buffer[64]; // bytes taken in but not yet transformed
};

void md5Init(Md5Context &context);
// A length of 0 or below takes nothing in.
void md5Update(Md5Context &context, const char *bytes, int length);
// Pads, finishes and writes the 16 digest bytes; the context is left as it is.
void md5Final(Md5Context &context, unsigned char digest[16]);

// The digest of the bytes as 32 lower-case hexadecimal characters.
QByteArray md5Hex(const char *bytes, int length);
QByteArray md5Hex(const QByteArray &bytes);

// Two lower-case hexadecimal characters per byte, in byte order.
QByteArray hexEncode(const char *bytes, unsigned length);
QByteArray hexEncode(const QByteArray &bytes);

// Upper-cases the ASCII letters of the text (a-f become A-F in hexadecimal text).
void toUpperInPlace(QByteArray &text);

// A copy of the text without any occurrence of the character.
QByteArray removeChars(const QByteArray &text, char character);
