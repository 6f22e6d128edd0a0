/*
 * Computes MD5 digests piece by piece and turns bytes into hexadecimal text. md5Init has to come
 * first; md5Update then gathers input in the context's buffer and hands each full 64-byte block to
 * md5Transform, which adds its result to the state. md5Final sends the padding and the length
 * through md5Update as well, so a context needs md5Init again before it takes another message.
 * md5Hex runs the whole sequence on a context of its own.
 */
#include "core/Md5.h"

#include <cstring>

namespace {

// Per-round shift amounts and sine-derived constants of RFC 1321.
constexpr int Shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The count must stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
// shift table holds 4 to 23.
uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// RFC 1321's transform of one 64-byte block; the words are little-endian.
void md5Transform(Md5Context &context, const unsigned char block[64])
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8
            | uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    }

    uint32_t a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3];
    // Each group of 16 steps reads every word once, in its own order: step 16 takes word 81 % 16 =
    // 1, step 17 word 86 % 16 = 6.
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int word;
        if (i < 16) {
            f = (b & c) | (~b & d);
            word = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            word = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
        }
        const uint32_t rotated = b + rotateLeft(a + f + Sines[i] + words[word], Shifts[i]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // The registers are added to the old state, not stored over it, so the digest depends on every
    // earlier block.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
}

void writeLittleEndian(uint32_t value, unsigned char *out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

void md5Init(Md5Context &context)
{
    context.count[0] = context.count[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void md5Update(Md5Context &context, const char *bytes, int length)
{
    if (length <= 0)
        return;
    const auto *input = reinterpret_cast<const unsigned char *>(bytes);
    const uint32_t length32 = static_cast<uint32_t>(length);

    // The count is in bits: 480 bits are 60 bytes, so 60 bytes already wait in the buffer.
    unsigned used = (context.count[0] >> 3) & 0x3f;
    // The shift drops the top three bits of the length, which the last addition puts into the high
    // word. A sum below its addend means the low word wrapped, hence the carry.
    const uint32_t bits = length32 << 3;
    context.count[0] += bits;
    if (context.count[0] < bits)
        ++context.count[1];
    context.count[1] += length32 >> 29;

    unsigned offset = 0;
    const unsigned room = 64 - used;
    // With 60 bytes waiting and 10 arriving, 4 complete the block and the last 6 start the emptied
    // buffer. Fewer bytes than the room left are only stored.
    if (length32 >= room) {
        std::memcpy(context.buffer + used, input, room);
        md5Transform(context, context.buffer);
        // Whole blocks are transformed straight from the input.
        for (offset = room; offset + 63 < length32; offset += 64)
            md5Transform(context, input + offset);
        used = 0;
    }
    std::memcpy(context.buffer + used, input + offset, length32 - offset);
}

void md5Final(Md5Context &context, unsigned char digest[16])
{
    // The length is saved before padding, because md5Update counts the padding bytes too.
    unsigned char bitCount[8];
    writeLittleEndian(context.count[0], bitCount);
    writeLittleEndian(context.count[1], bitCount + 4);

    // 0x80 and zeros up to 56 bytes modulo 64: from 1 to 64 padding bytes.
    static const char padding[64] = {char(0x80)};
    // The eight length bytes must end a block. A 3-byte message gets 53 bytes of padding (3 + 53 +
    // 8 = 64); with 60 bytes used there is no room, so 60 more run into a second block (128).
    const unsigned used = (context.count[0] >> 3) & 0x3f;
    const unsigned padLength = used < 56 ? 56 - used : 120 - used;
    md5Update(context, padding, int(padLength));
    md5Update(context, reinterpret_cast<const char *>(bitCount), 8);

    for (int i = 0; i < 4; ++i)
        writeLittleEndian(context.state[i], digest + 4 * i);
}

QByteArray md5Hex(const char *bytes, int length)
{
    Md5Context context;
    md5Init(context);
    md5Update(context, bytes, length);
    unsigned char digest[16];
    md5Final(context, digest);
    return hexEncode(reinterpret_cast<const char *>(digest), 16);
}

QByteArray md5Hex(const QByteArray &bytes)
{
    return md5Hex(bytes.constData(), int(bytes.size()));
}

QByteArray hexEncode(const char *bytes, unsigned length)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray text(qsizetype(length) * 2, '\0');
    for (unsigned i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0xe3 would be negative and index before the table;
        // as unsigned it gives 14 and 3, "e3".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 0x0f];
    }
    return text;
}

QByteArray hexEncode(const QByteArray &bytes)
{
    return hexEncode(bytes.constData(), unsigned(bytes.size()));
}

void toUpperInPlace(QByteArray &text)
{
    text = text.toUpper();
}

QByteArray removeChars(const QByteArray &text, char character)
{
    QByteArray copy = text;
    copy.replace(QByteArray(1, character), QByteArray());
    return copy;
}
