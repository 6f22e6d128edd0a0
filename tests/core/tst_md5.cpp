/*
 * Compares the MD5 functions with fixed digests and with Qt's own implementation, then checks the
 * small helpers for hex text and byte arrays. A digest is computed either in one call of md5Hex or
 * in steps on a context: md5Init once, md5Update for each piece in order, md5Final at the end.
 * Both ways must give the same lower-case hex text, however the message is cut up.
 */
#include "core/Md5.h"

#include <QCryptographicHash>
#include <QtTest>

class TestMd5 : public QObject
{
    Q_OBJECT

private:
    // Every byte value, so the oracle also sees zero bytes and bytes above 127.
    static QByteArray pattern(int length)
    {
        // Since 7 is odd, the values repeat only after 256 bytes: 3, 10, 17 and so on, with 255 at
        // index 36 and the first zero at index 219.
        QByteArray bytes(length, '\0');
        for (int i = 0; i < length; ++i)
            bytes[i] = char((i * 7 + 3) & 0xff);
        return bytes;
    }
    // toHex writes lower-case digits, so md5Hex and hexEncode must do so too.
    static QByteArray oracle(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    }

private slots:
    void rfc1321Vectors_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("eighty digits") << QByteArray("1234567890").repeated(8)
                                       << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }
    void rfc1321Vectors()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        QCOMPARE(md5Hex(message), digest);
    }

    void noBytesIsTheEmptyMessage()
    {
        // With a length of zero or less the text is not read, and the digest is that of the empty
        // message.
        QCOMPARE(md5Hex("ignored", 0), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(md5Hex("ignored", -5), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // Every length across the block and padding boundaries (55, 56, 63, 64, 65,
    // 119, 120, 128, ...), in one update and split into several updates.
    void matchesOracleOverLengthsAndSplits()
    {
        for (int length = 0; length <= 300; ++length) {
            const QByteArray bytes = pattern(length);
            const QByteArray expected = oracle(bytes);
            QCOMPARE(md5Hex(bytes), expected);

            // Pieces below, at and above the block size of 64 bytes. With length 130 and pieces of
            // 63, the updates take 63, 63 and 4 bytes: the second completes a block with its first
            // byte and leaves 62 waiting for the third.
            for (int chunk : {1, 3, 55, 63, 64, 65, 100}) {
                Md5Context context;
                md5Init(context);
                // For length 0 the loop does not run, and the empty update below is the only one.
                for (int offset = 0; offset < length; offset += chunk)
                    md5Update(context, bytes.constData() + offset, qMin(chunk, length - offset));
                md5Update(context, bytes.constData(), 0); // takes nothing in
                // md5Final writes 16 raw bytes, which hexEncode turns into 32 digits.
                unsigned char digest[16];
                md5Final(context, digest);
                QCOMPARE(hexEncode(reinterpret_cast<const char *>(digest), 16), expected);
            }
        }
    }

    void largeInputMatchesOracle()
    {
        // A message of 1048576 bytes has 8388608 bits, so the length in the padding needs more
        // than two bytes; the 300 bytes above stay at 2400 bits.
        const QByteArray bytes = pattern(1 << 20);
        QCOMPARE(md5Hex(bytes), oracle(bytes));
    }

    void hexHelpers()
    {
        QCOMPARE(hexEncode(QByteArray()), QByteArray(""));
        // The length is given because the array would otherwise end at the zero byte. Both digits
        // of a small byte are kept: 0 gives "00", and 0a below gives "0a".
        QCOMPARE(hexEncode(QByteArray("\x00\xff", 2)), QByteArray("00ff"));
        QCOMPARE(hexEncode(QByteArray("\x0a\xb1\x7f", 3)), QByteArray("0ab17f"));

        QByteArray hex("09afAF-z");
        // Changes the array itself. Letters beyond f are raised too, while digits and the hyphen
        // stay.
        toUpperInPlace(hex);
        QCOMPARE(hex, QByteArray("09AFAF-Z"));
    }

    void removeChars_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("character");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("absent") << QByteArray("abc") << ' ' << QByteArray("abc");
        QTest::newRow("only that character") << QByteArray("   ") << ' ' << QByteArray("");
        QTest::newRow("scattered") << QByteArray(" a b  c ") << ' ' << QByteArray("abc");
        // Taking out the carriage returns leaves plain newlines.
        QTest::newRow("line ends") << QByteArray("a\r\nb\r\n") << '\r' << QByteArray("a\nb\n");
        QTest::newRow("empty") << QByteArray("") << 'x' << QByteArray("");
    }
    void removeChars()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, character);
        QFETCH(QByteArray, expected);
        // The "::" is needed because the test slot has the same name and would hide the function.
        QCOMPARE(::removeChars(text, character), expected);
    }
};

// Nothing here needs an event loop or an application object, so this main creates none.
QTEST_APPLESS_MAIN(TestMd5)
#include "tst_md5.moc"
