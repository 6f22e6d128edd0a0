#include "core/StringScrambler.h"

#include "core/Md5.h"

#include "BuildSettings.h"

#include <algorithm>
#include <array>

namespace {

constexpr int KeyLength = 42;
constexpr int SecondBufferLength = 36;
using KeyStream = std::array<unsigned char, KeyLength>;

// A key buffer: the XOR of the hexadecimal MD5 digests of two texts (32 bytes),
// followed by some of the stored bytes.
QByteArray keyBuffer(const char *firstText, const char *secondText, const unsigned char *tail, int tailLength)
{
    const QByteArray first = md5Hex(QByteArray(firstText));
    const QByteArray second = md5Hex(QByteArray(secondText));
    QByteArray buffer(32, '\0');
    for (int i = 0; i < 32; ++i)
        buffer[i] = char(first[i] ^ second[i]);
    buffer.append(reinterpret_cast<const char *>(tail), tailLength);
    return buffer;
}

// The key stream: the two buffers XORed where both have bytes (0-35), then the
// rest of the first buffer (36-41). The key material lives in the build settings.
KeyStream makeKeyStream()
{
    static constexpr unsigned char storedBytes[14] = BRIGHTHARBOUR_SCRAMBLE_KEY_BYTES;
    const QByteArray first = keyBuffer(BRIGHTHARBOUR_SCRAMBLE_KEY_TEXT_1, BRIGHTHARBOUR_SCRAMBLE_KEY_TEXT_2,
                                       storedBytes, 10);
    const QByteArray second = keyBuffer(BRIGHTHARBOUR_SCRAMBLE_KEY_TEXT_3, BRIGHTHARBOUR_SCRAMBLE_KEY_TEXT_4,
                                        storedBytes + 10, 4);
    KeyStream key{};
    for (int i = 0; i < KeyLength; ++i) {
        const char byte = i < SecondBufferLength ? char(first[i] ^ second[i]) : first[i];
        key[i] = static_cast<unsigned char>(byte);
    }
    return key;
}

const KeyStream &keyStream()
{
    // A function-local static is initialised once, thread-safely.
    static const KeyStream key = makeKeyStream();
    return key;
}

// XOR byte i with key byte i modulo the key length.
void applyKey(QByteArray &bytes)
{
    const KeyStream &key = keyStream();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % KeyLength]);
}

int hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return 0; // anything else counts as 0; nothing is rejected here
}

QByteArray upperHex(const QByteArray &bytes)
{
    QByteArray hex = hexEncode(bytes);
    toUpperInPlace(hex);
    return hex;
}

} // namespace

QByteArray scrambleHex(const QByteArray &text)
{
    const QByteArray hex = upperHex(text);

    QByteArray reversed = text + text;
    std::reverse(reversed.begin(), reversed.end());

    // The hexadecimal form and the reversed doubled text, interleaved.
    QByteArray mixed;
    mixed.reserve(hex.size() * 2);
    for (qsizetype i = 0; i < hex.size(); ++i) {
        mixed.append(hex[i]);
        mixed.append(reversed[i]);
    }
    applyKey(mixed);
    return upperHex(mixed);
}

std::optional<QByteArray> unscrambleHex(const QByteArray &scrambled)
{
    if (scrambled.isEmpty())
        return QByteArray("");
    if (scrambled.size() % 2 != 0)
        return std::nullopt;

    QByteArray bytes(scrambled.size() / 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(hexDigitValue(scrambled[2 * i]) << 4 | hexDigitValue(scrambled[2 * i + 1]));
    applyKey(bytes);

    // Only the bytes before the first zero count.
    const qsizetype zero = bytes.indexOf('\0');
    const qsizetype n = zero < 0 ? bytes.size() : zero;
    if (n == 0)
        return std::nullopt;

    // The plain text is the second half of the reversed doubled text, which sits
    // at the odd positions from the end, last first.
    QByteArray plain;
    for (qsizetype position = n - 1; position > n / 2; position -= 2)
        plain.append(bytes[position]);
    return plain;
}

QByteArray keyedDigest(const QByteArray &text)
{
    KeyedDigestBuilder digest;
    digest.add(text.constData(), text.size());
    return digest.result();
}

KeyedDigestBuilder::KeyedDigestBuilder() : m_hash(QCryptographicHash::Md5) {}

// Every byte is written and the write position moves past the kept ones only:
// no branch per byte, so a large content strips at memory speed.
void KeyedDigestBuilder::add(const char *bytes, qsizetype length)
{
    while (length > 0) {
        const qsizetype take = std::min<qsizetype>(length, qsizetype(sizeof m_pending) - m_pendingLength);
        char *const out = m_pending + m_pendingLength;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < take; ++i) {
            const char byte = bytes[i];
            out[kept] = byte;
            kept += (byte != ' ') & (byte != '\r') & (byte != '\n');
        }
        m_pendingLength += kept;
        bytes += take;
        length -= take;
        if (m_pendingLength >= qsizetype(sizeof m_pending) / 2)
            flush();
    }
}

void KeyedDigestBuilder::flush()
{
    m_hash.addData(QByteArrayView(m_pending, m_pendingLength));
    m_pendingLength = 0;
}

QByteArray KeyedDigestBuilder::result()
{
    flush();
    const QByteArray stripped = m_hash.result();
    const QByteArray textDigest = hexEncode(stripped);
    const KeyStream &key = keyStream();
    const QByteArray keyDigest = md5Hex(reinterpret_cast<const char *>(key.data()), KeyLength);

    QByteArray mixed(32, '\0');
    for (int i = 0; i < 32; ++i)
        mixed[i] = char(keyDigest[i] ^ textDigest[i]);
    return md5Hex(mixed);
}
