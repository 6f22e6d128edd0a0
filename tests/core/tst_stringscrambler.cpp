/*
 * Checks that scrambleHex and unscrambleHex undo each other, that malformed input gives an empty
 * optional, and that keyedDigest works on the text without its blanks and line ends. Generated
 * byte strings cover a range of lengths, while fixed rows pin the exact output. The test functions
 * share no state, so they can run in any order.
 */
#include "core/StringScrambler.h"

#include <QRegularExpression>
#include <QtTest>

class TestStringScrambler : public QObject
{
    Q_OBJECT

private:
    // Bytes 1..255 in turn: no zero byte, many above 127.
    static QByteArray text(int length)
    {
        QByteArray bytes(length, '\0');
        // 37 and 255 have no common factor, so 255 successive values of i reach every byte from 1
        // to 255 once: i = 0 gives 1, i = 1 gives 38, i = 7 gives 5.
        for (int i = 0; i < length; ++i)
            bytes[i] = char(1 + (i * 37) % 255);
        return bytes;
    }

private slots:
    void roundTripOverManyLengths()
    {
        const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
        for (int length = 1; length <= 400; ++length) {
            const QByteArray plain = text(length);
            const QByteArray scrambled = scrambleHex(plain);
            // Eight characters come out for each plain byte, so the 9-byte password in
            // goldenValues_data becomes 72.
            QCOMPARE(scrambled.size(), 8 * length);
            QVERIFY(upperHex.match(QString::fromLatin1(scrambled)).hasMatch());
            QCOMPARE(unscrambleHex(scrambled), std::optional<QByteArray>(plain));
            QCOMPARE(unscrambleHex(scrambled.toLower()), std::optional<QByteArray>(plain));
        }
    }

    void emptyTextGivesEmptyText()
    {
        QCOMPARE(scrambleHex(""), QByteArray(""));
        const std::optional<QByteArray> plain = unscrambleHex("");
        // The optional must hold a value before it is dereferenced; an empty result and a failure
        // are different outcomes.
        QVERIFY(plain.has_value());
        QCOMPARE(*plain, QByteArray(""));
    }

    void malformedInputGivesNoResult()
    {
        // Odd length.
        QVERIFY(!unscrambleHex("ABC").has_value());
        // Every character left is still valid; 15 of the 16 remain, so the odd length is what must
        // be refused.
        QVERIFY(!unscrambleHex(scrambleHex("pw").chopped(1)).has_value());

        // A first byte that unmasks to zero. The key's first byte is the first
        // scrambled byte XOR the first hexadecimal character of the plain text.
        const QByteArray scrambled = scrambleHex("A"); // hexadecimal form "41"
        const int keyByte = scrambled.left(2).toInt(nullptr, 16) ^ '4';
        // Writing the key byte itself makes the first byte unmask to zero, since k XOR k is 0. The
        // padding turns "5" into "05"; without it the text could have an odd length and be refused
        // for that reason instead.
        const QByteArray zeroFirst = QByteArray::number(keyByte, 16).rightJustified(2, '0') + scrambled.mid(2);
        QVERIFY(!unscrambleHex(zeroFirst).has_value());
    }

    void keyedDigestIgnoresBlanksAndLineEnds()
    {
        const QByteArray digest = keyedDigest("<network name=\"x\">a b</network>");
        QCOMPARE(digest.size(), 32);
        QCOMPARE(digest, digest.toLower());
        // Both spellings reduce to the same text, even though the blank between a and b is missing
        // here.
        QCOMPARE(keyedDigest("  <network\r\nname=\"x\">\nab</network>  \r\n"), digest);
        QVERIFY(keyedDigest("<network name=\"y\">a b</network>") != digest);
        // The key takes part: the result is not the text's plain MD5.
        QVERIFY(digest != QCryptographicHash::hash("<networkname=\"x\">ab</network>",
                                                   QCryptographicHash::Md5).toHex());
    }

    // Fixed values made with the project's default key. A change of key or of the
    // algorithm breaks every configuration file and preset password already issued.
    void goldenValues_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("scrambled");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("password")
            << QByteArray("Secret!pw")
            << QByteArray("31263E2536766F7267633320623230606C0C662B64776622627D6C3568293C675EA73388")
            << QByteArray("2c320394b42c964387b069f1297f906c");
        QTest::newRow("longer than the key")
            << QByteArray("correct horse battery staple, correct horse battery staple")
            << QByteArray("32343E3936271C67667232216271307C6C2D663965736177676869326D7B3C615FB13CA9B59D3057B54D36253A3633"
                          "326C746474323D6532342568736539626B657364686A246B283A245CBB33A9B197414BBB1936303D373777696366753420633E336D"
                          "6D7F632865641166667B68226D344F675BA734B7B582455EB41942223A75322E6D746363362660253464693D647C67626070"
                          "607B6B3F67333A242FB633B8B197414DB11F323E383632776A2A6763323E632133646D2B672F6427667A667B6835682F3E70"
                          "5EA33DB9B1D2465AB51E37233A3A343F6C266072373165343477192D65336664")
            << QByteArray("d99aa3d0c621bcae340e05bcb47ba065");
        // Empty text scrambles to nothing but still has a full 32-character digest.
        QTest::newRow("empty") << QByteArray("") << QByteArray("")
                               << QByteArray("74c2ecfef3422925d5b9f1dc32caa2fc");
    }
    void goldenValues()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, scrambled);
        QFETCH(QByteArray, digest);
        // A round trip alone would still pass if both directions changed together, so the
        // scrambled form is compared with the stored one.
        QCOMPARE(scrambleHex(plain), scrambled);
        QCOMPARE(unscrambleHex(scrambled), std::optional<QByteArray>(plain));
        QCOMPARE(keyedDigest(plain), digest);
    }
};

QTEST_APPLESS_MAIN(TestStringScrambler)
#include "tst_stringscrambler.moc"
