/*
 * Checks the configuration checksum step by step, from finding the content in a text to the
 * verdict on a parsed file. The text functions act as the definition, and the functions that work
 * on raw bytes, block by block or beside the parse, must give the same digest. Most inputs are
 * edits of one Sample, signed with signConfiguration() before or after the edit depending on
 * whether the checksum should still fit. Verdicts go through verifyParsedFile(), which writes the
 * file, parses it and then runs SystemUtils::verifyConfigChecksum() with the same parser, in that
 * order. The rows of the small-file verdict test are used again for large files, where the digest
 * may come from ContentDigestGuess.
 */
#include "core/ConfigChecksum.h"
#include "core/ConfigContentSpan.h"
#include "core/ContentDigestGuess.h"
#include "core/Logger.h"
#include "core/StringScrambler.h"
#include "core/SystemUtils.h"
#include "core/config/XMLConfigParser.h"

#include "support/ConfigSigner.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The rows below edit this text by replacing exact pieces of it, such as "Staff", " &amp; " or the
// empty checksum element. If a piece no longer occurs here, the replacement silently does nothing
// and the row tests the unchanged text.
const QString Sample = QStringLiteral(
    "<?xml version=\"1.0\"?>\n<contents>\n<content>\n"
    "  <network version=\"1\">\n    <name>Staff &amp; guests</name>\n  </network>\n"
    "</content>\n<checksum></checksum>\n</contents>\n");

// Looks for the element after the first content end tag, so one placed before or inside the
// content is passed over. The match is not greedy and ends at the first closing tag. Without a
// content end tag the search position is -1, which match() counts from the end of the text, and
// the result is empty.
QString checksumElementText(const QString &xml)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<checksum>(.*?)</checksum>"), QRegularExpression::DotMatchesEverythingOption)
            .match(xml, xml.indexOf(QLatin1String("</content>")));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

class TestConfigChecksum : public QObject
{
    Q_OBJECT

private:
    // One directory serves all the tests, and verifyParsedFile() overwrites the same file for
    // every row.
    QTemporaryDir m_dir;

    // guessed: whether the parse took the digest made beside it.
    void verifyParsedFile(const QByteArray &file, bool ok, bool *guessed = nullptr)
    {
        // A failing QVERIFY leaves just this helper and not the test that called it. Callers
        // therefore set their guessed variable beforehand to a value that their own check rejects.
        const QString path = m_dir.filePath(QStringLiteral("network_config.xml"));
        QVERIFY(writeFile(path, file));

        Logger logger(m_dir.filePath(QStringLiteral("log")));
        XMLConfigParser parser(&logger);
        QVERIFY(parser.parse(path));
        if (guessed)
            *guessed = parser.getParsedFileChecksumGuessed();
        // Lines logged by the parse are left out of the comparison, so what remains comes from the
        // check: nothing when it passes, exactly one line when it fails.
        const int linesBefore = int(logger.getLines().size());
        QCOMPARE(SystemUtils().verifyConfigChecksum(path, &parser, &logger), ok);
        QCOMPARE(logger.getLines().mid(linesBefore),
                 ok ? QStringList() : QStringList{QStringLiteral("Checksum check failed!")});
    }

private slots:
    void contentBetweenTheFirstMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("content");
        QTest::newRow("both markers") << "<x><content>abc</content><y/>" << "abc";
        QTest::newRow("first pair only") << "<content>a</content><content>b</content>" << "a";
        // A missing start marker counts as position -1, and adding the nine characters of
        // "<content>" gives 8, so "89" is left before the end marker.
        QTest::newRow("no start marker starts at 8") << "0123456789</content>" << "89";
        QTest::newRow("no end marker runs to the end") << "<content>abc" << "abc";
        // An end marker that lies before the start is treated as if there were none.
        QTest::newRow("end before start runs to the end") << "</content><content>abc" << "abc";
        // Position 8 lies past the five characters of "short", which gives an empty content.
        QTest::newRow("start beyond the end") << "short" << "";
        // Neither marker is found here, so the content starts at 8, the ">" of the first tag, and
        // runs to the end.
        QTest::newRow("markers are case-sensitive") << "<CONTENT>ab</CONTENT>" << ">ab</CONTENT>";
        // An ampersand needs a blank on both sides to be rewritten: the one in "&d" has none after
        // it and stays, and the existing entity is not escaped twice.
        QTest::newRow("bare ampersand written as entity")
            << "<content>a & b &amp; c &d</content>" << "a &amp; b &amp; c &d";
    }
    void contentBetweenTheFirstMarkers()
    {
        QFETCH(QString, text);
        QFETCH(QString, content);
        QCOMPARE(extractChecksumContent(text), content);
    }

    // Changes that must keep the checksum, and changes that must break it.
    void checksumCoversOnlyTheContent_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<bool>("same");
        QTest::newRow("blanks") << QString(Sample).replace("  <name>", "<name>   ") << true;
        QTest::newRow("line ends") << QString(Sample).replace("\n", "\r\n") << true;
        QTest::newRow("entity written bare") << QString(Sample).replace(" &amp; ", " & ") << true;
        QTest::newRow("xml declaration") << QString(Sample).replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << true;
        QTest::newRow("after the content") << QString(Sample).replace("</contents>", "<!-- note --></contents>") << true;
        // The text functions stop at the first end marker and do not see this block. The check of
        // a parsed file does refuse it, see "unsigned second content block" below.
        QTest::newRow("second content block") << QString(Sample).replace("</contents>", "<content>x</content></contents>") << true;
        QTest::newRow("a letter") << QString(Sample).replace("Staff", "Stuff") << false;
        QTest::newRow("letter case") << QString(Sample).replace("guests", "Guests") << false;
        QTest::newRow("non-ascii") << QString(Sample).replace("guests", QString::fromUtf8("gu\u00e9sts")) << false;
    }
    void checksumCoversOnlyTheContent()
    {
        QFETCH(QString, changed);
        QFETCH(bool, same);
        // Digests are compared with each other and not with fixed values, so these rows hold for
        // any key; goldenFixture() pins the key.
        QCOMPARE(computeConfigChecksum(changed) == computeConfigChecksum(Sample), same);
    }

    void signerSetsTheChecksumElement_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("empty element") << Sample;
        QTest::newRow("stale element") << QString(Sample).replace("<checksum></checksum>", "<checksum>0123</checksum>");
        QTest::newRow("no element") << QString(Sample).replace("<checksum></checksum>", "");
        // The element after the content is removed and another is put in front, where the signer
        // must find it and not leave it beside a new one.
        QTest::newRow("element before the content")
            << QString(Sample).replace("<checksum></checksum>", "").replace("<contents>\n", "<contents>\n<checksum>x</checksum>");
    }
    void signerSetsTheChecksumElement()
    {
        QFETCH(QString, xml);
        const QString signedXml = signConfiguration(xml);
        // The checksum can be computed before signing because its element lies outside the
        // content, so writing it does not change the digest.
        const QString checksum = QString::fromLatin1(computeConfigChecksum(xml));
        QCOMPARE(signedXml.count(QLatin1String("<checksum>")), 1);
        QVERIFY(signedXml.contains("<checksum>" + checksum + "</checksum>"));
        QCOMPARE(computeConfigChecksum(signedXml), checksum.toLatin1());
        // Signing a signed text changes nothing, so a file may be signed any number of times.
        QCOMPARE(signConfiguration(signedXml), signedXml);
    }

    // The digest of content bytes, searched and stripped a block at a time,
    // is the one the definition gives over the decoded text.
    void contentDigestAsDefined_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // In "&&" neither sign has a blank on both sides, so both stay. In "c  &  & d" each
        // ampersand has its own pair of blanks and both are rewritten.
        QTest::newRow("bare ampersands") << QByteArray("a & b & && c  &  & d &amp; e");
        QTest::newRow("ampersand at the edges") << QByteArray(" & x & ");
        QTest::newRow("blanks and line ends") << QByteArray("\r\n  <name>\tA B</name>\r\n");
        // These characters take two, three and four bytes in UTF-8, and none of those bytes may be
        // mistaken for a blank or an ampersand.
        QTest::newRow("non-ascii") << QString::fromUtf8("Caf\u00e9 \u20ac & \U0001F600").toUtf8();
        // Longer than the strip's buffer, with blanks on both sides of its edges.
        QByteArray large;
        // The lines are 14 to 17 bytes long as the number grows, 83,890 bytes in all, so blanks
        // and ampersands fall at shifting places relative to the block edges.
        for (int i = 0; i < 5000; ++i)
            large += "  <x>" + QByteArray::number(i) + " & </x>\n";
        QTest::newRow("many blocks") << large;
    }
    void contentDigestAsDefined()
    {
        QFETCH(QByteArray, content);
        QString text = QString::fromUtf8(content);
        // The ampersands are rewritten while the blanks are still in the text, because the blanks
        // are what marks them.
        text.replace(QStringLiteral(" & "), QStringLiteral(" &amp; "));
        QCOMPARE(computeContentDigest(content), keyedDigest(text.toUtf8()));
    }

    // A file's checksum, taken where the reader found its content, is the
    // digest of the text a signing tool sees, whatever the file's Unicode form;
    // files the reader decodes otherwise have none.
    void fileBytesAsDecoded_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("digested");
        const QByteArray sample = Sample.toUtf8();
        QTest::newRow("plain") << sample << true;
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + sample << true;
        QTest::newRow("non-ascii content")
            << QString(Sample).replace("Staff", QString::fromUtf8("Caf\u00e9 \u20ac")).toUtf8() << true;
        // Offsets in UTF-16 units and in bytes drift apart here: the two characters are three
        // units but six bytes, so the content starts three places later in the bytes than in the
        // decoded text.
        QTest::newRow("characters outside the basic plane before the content")
            << QString(Sample).replace("<contents>", QString::fromUtf8("<contents><!-- \U0001F600\u00e9 -->")).toUtf8()
            << true;
        QTest::newRow("carriage returns") << QByteArray(sample).replace("\n", "\r\n") << true;
        // Two bytes are taken per unit, without the closing null. utf16() gives the machine's own
        // byte order, which fits the FF FE mark on a little-endian machine.
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(Sample.utf16()), Sample.size() * 2)
            << true;
        // The literal is split after \xE9 because the two letters f that follow are hexadecimal
        // digits and would be read as part of the escape.
        QTest::newRow("invalid byte in the content") << QByteArray(sample).replace("Staff", "St\xE9" "ff") << false;
        // The text functions would still find a content here, but a file that the reader rejects
        // gets no checksum.
        QTest::newRow("not well-formed") << QByteArray("</content>x<content>abc") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void fileBytesAsDecoded()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, digested);
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QTextStream stream(&buffer);
        // This encoding applies to files without a byte-order mark. The stream still detects a
        // mark by itself, which is how the UTF-16 row is decoded.
        stream.setEncoding(QStringConverter::System);
        QCOMPARE(computeConfigChecksumOfFile(file), digested ? computeConfigChecksum(stream.readAll()) : QByteArray());
    }

    // The check as the loading thread runs it: a file on disk and the document
    // parsed from it.
    void verifyAgainstParsedDocument_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        // A large copy of the file takes the digest made beside the parse: the
        // content is where a signed file has it and nothing refuses it before
        // it is digested.
        QTest::addColumn<bool>("guessed");
        const QString signedSample = signConfiguration(Sample);
        const QString checksum = checksumElementText(signedSample);
        QTest::newRow("signed") << signedSample.toUtf8() << true << true;
        QTest::newRow("signed, byte-order mark and non-ascii")
            << "\xEF\xBB\xBF" + signConfiguration(QString(Sample).replace("Staff", QString::fromUtf8("Caf\u00e9"))).toUtf8()
            << true << true;
        // The blanks that the digest leaves out include carriage returns, so a file converted
        // after signing still passes.
        QTest::newRow("windows line ends") << QString(signedSample).replace("\n", "\r\n").toUtf8() << true << true;
        QTest::newRow("content changed") << QString(signedSample).replace("Staff", "Stuff").toUtf8() << false << true;
        // The stored checksum is compared exactly as written: neither letter case nor blanks
        // around it are forgiven, as this row and the next show.
        QTest::newRow("upper-case checksum")
            << QString(signedSample).replace(checksum, checksum.toUpper()).toUtf8() << false << true;
        QTest::newRow("blanks around the checksum")
            << QString(signedSample).replace(checksum, " " + checksum + "\n").toUtf8() << false << true;
        QTest::newRow("no checksum element")
            << QString(Sample).replace("<checksum></checksum>", "").toUtf8() << false << true;
        // The checksum must cover what the reader reads: neither a signed copy
        // the reader skips nor a content block after the signed one.
        const qsizetype start = signedSample.indexOf("<content>");
        // The 10 is the length of "</content>", so signedContent includes both of its tags.
        const qsizetype end = signedSample.indexOf("</content>") + 10;
        const QString signedContent = signedSample.mid(start, end - start);
        // A search of the raw text would find the signed copy in the comment first and digest
        // that, while the reader takes the altered block after it.
        QTest::newRow("signed copy in a comment, altered content after")
            << QString(signedSample)
                   .replace(signedContent, "<!-- " + signedContent + " -->"
                                               + QString(signedContent).replace("Staff", "Stuff"))
                   .toUtf8()
            << false << false;
        // Whatever the real tags look like, the text between them is what is
        // checked, never a signed copy the reader skips.
        const auto hiddenCopy = [&](const QString &before, const QString &after, const QString &startTag,
                                    const QString &endTag) {
            // The text is altered first and the tags after it, so the real block differs from the
            // signed one in its content and also escapes a search for the plain "<content>".
            const QString altered = QString(signedContent)
                                        .replace("Staff", "Stuff")
                                        .replace("<content>", startTag)
                                        .replace("</content>", endTag);
            return QString(signedSample).replace(signedContent, before + signedContent + after + altered).toUtf8();
        };
        QTest::newRow("copy in a comment, blank inside the tags")
            << hiddenCopy("<!-- ", " -->", "<content >", "</content >") << false << false;
        QTest::newRow("copy in a comment, an attribute on the tag")
            << hiddenCopy("<!-- ", " -->", "<content a=\"1\">", "</content\t>") << false << false;
        QTest::newRow("copy in a comment, a newline inside the tags")
            << hiddenCopy("<!-- ", " -->", "<content\n>", "</content\n>") << false << false;
        // Here the real element is called content just in its local name, behind a namespace
        // prefix.
        QTest::newRow("copy in a comment, a prefixed name")
            << hiddenCopy("<!-- ", " -->", "<x:content xmlns:x=\"urn:x\">", "</x:content>") << false << false;
        QTest::newRow("copy in a processing instruction")
            << hiddenCopy("<?keep ", "?>", "<content >", "</content >") << false << false;
        QTest::newRow("copy in a CDATA section")
            << hiddenCopy("<![CDATA[", "]]>", "<content >", "</content >") << false << false;
        // The content's meaning may not come from outside it.
        const QString declared = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE contents [%1]>");
        // This file is signed correctly and is still refused. The digest covers the characters
        // "&n;" but not what they stand for, so changing the declaration would change the
        // network's name without touching the checksum.
        QTest::newRow("entity declared outside the content")
            << signConfiguration(QString(Sample)
                                     .replace("<?xml version=\"1.0\"?>", declared.arg("<!ENTITY n \"Stuff\">"))
                                     .replace("Staff", "&n;"))
                   .toUtf8()
            << false << false;
        // A default from the DTD would add an attribute to the network element although the signed
        // text does not contain it, so this is refused despite a matching checksum.
        QTest::newRow("attribute default declared outside the content")
            << signConfiguration(QString(Sample).replace(
                   "<?xml version=\"1.0\"?>", declared.arg("<!ATTLIST network gui_flags CDATA \"7\">")))
                   .toUtf8()
            << false << false;
        // The attribute inside the entity is in single quotes because the entity's own value is in
        // double quotes.
        QTest::newRow("content made by an entity, copy in a comment")
            << QString(signedSample)
                   .replace("<?xml version=\"1.0\"?>",
                            declared.arg("<!ENTITY c \"<content ><network version='1'><name>Stuff</name>"
                                         "</network></content >\">"))
                   .replace(signedContent, "<!-- " + signedContent + " -->&c;")
                   .toUtf8()
            << false << false;
        // Two bytes that decode to the same replacement character.
        const QString latin1 = QString(Sample).replace("<?xml version=\"1.0\"?>",
                                                       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
        // The text is signed with U+FFFD in the name, and its three bytes are then swapped for E8.
        // Read as UTF-8, that byte is invalid and becomes U+FFFD again, so the digest would fit,
        // while the declared ISO-8859-1 makes it a different letter for the reader.
        QTest::newRow("another declared encoding")
            << signConfiguration(QString(latin1).replace("Staff", QString::fromUtf8("St\uFFFDff")))
                   .toUtf8()
                   .replace("\xEF\xBF\xBD", "\xE8")
            << false << false;
        // Real tags of any form pass when the checksum is of their content.
        const QString inner = QStringLiteral("\n  <network version=\"1\"><name>Staff &amp; guests</name></network>\n");
        // The attribute value contains ">", so a search for the first ">" would end the tag too
        // early. A large copy still passes, but with a digest of the reader's own places and not
        // the one made beside the parse.
        QTest::newRow("blanks and an attribute in the tags, signed for their content")
            << QStringLiteral("<contents><content a=\"x>\"\n>%1</content\n ><checksum>%2</checksum></contents>")
                   .arg(inner, QString::fromLatin1(computeContentDigest(inner.toUtf8())))
                   .toUtf8()
            << true << false;
        // An empty content is valid, and its checksum is the digest of no bytes at all.
        QTest::newRow("empty-element content tag")
            << QStringLiteral("<contents><content/><checksum>%1</checksum></contents>")
                   .arg(QString::fromLatin1(computeContentDigest({})))
                   .toUtf8()
            << true << false;
        // The digest beside the parse is for plain UTF-8, so this file is accepted without it at
        // any size.
        QTest::newRow("signed, UTF-16 with byte-order mark")
            << QByteArray("\xFF\xFE")
                   + QByteArray(reinterpret_cast<const char *>(signedSample.utf16()), signedSample.size() * 2)
            << true << false;
        QTest::newRow("unsigned second content block")
            << QString(signedSample)
                   .replace(signedContent, signedContent + "<content><network version=\"1\"><name>Extra</name>"
                                                           "</network></content>")
                   .toUtf8()
            << false << false;
    }
    void verifyAgainstParsedDocument()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        // Starts at the value that fails below, so the check cannot pass unless the helper really
        // wrote its result.
        bool guessed = true;
        verifyParsedFile(file, ok, &guessed);
        // Too small to be worth a second thread.
        QVERIFY(!guessed);
    }

    // Where the digest made beside the parse looks for the content.
    void contentOfSignedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("signed layout") << QByteArray("<contents>\n<content>\n<a/>\n</content>\n</contents>")
                                       << QByteArray("\n<a/>\n");
        QTest::newRow("blanks and an attribute in the tags")
            << QByteArray("<contents><content a=\"1\"\n><a/></content\n></contents>") << QByteArray("<a/>");
        // With two blocks the span reaches from the first start tag to the last end tag. That is
        // not what the reader finds, so such a digest must not be used for either block.
        QTest::newRow("first start tag, last end tag")
            << QByteArray("<content>a</content><content>b</content>") << QByteArray("a</content><content>b");
        // A null content in these rows means that nothing is found. A row for an empty content
        // that is found would need QByteArray(""), which is not null.
        QTest::newRow("empty-element tag") << QByteArray("<contents><content/></contents>") << QByteArray();
        QTest::newRow("only longer names") << QByteArray("<contents><contentx/></contents>") << QByteArray();
        QTest::newRow("end before start") << QByteArray("</content><content>") << QByteArray();
    }
    void contentOfSignedFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, content);
        // The result is a view into file and owns no bytes, so file has to outlive it.
        const std::optional<QByteArrayView> found = ContentDigestGuess::contentOfSignedFile(file);
        QCOMPARE(found.has_value(), !content.isNull());
        if (found)
            QCOMPARE(found->toByteArray(), content);
    }

    // On a large signed file the work beside the parse finds the reader's own
    // places, so the content is digested once, by the second thread.
    void guessFindsTheReadersPlaces_data()
    {
        QTest::addColumn<QByteArray>("file");
        // A comment of at least MinimumBytes makes the file large enough for the second digest. It
        // is added after signing and lies outside the content, so the checksum still fits.
        const QString padding = QStringLiteral("<!-- %1 -->\n").arg(QString(ContentDigestGuess::MinimumBytes, 'x'));
        QTest::newRow("plain") << signConfiguration(Sample).toUtf8() + padding.toUtf8();
        // The characters before the content shift its start and the one inside shifts its end
        // further, so both offsets have to be converted from the reader's units to bytes, each by
        // its own amount.
        QTest::newRow("byte-order mark, characters outside the basic plane before and in the content")
            << "\xEF\xBB\xBF"
                   + signConfiguration(QString(Sample)
                                           .replace("<contents>", QString::fromUtf8("<contents>\U0001F600\u00e9"))
                                           .replace("Staff", QString::fromUtf8("St\U0001F600ff")))
                         .toUtf8()
                   + padding.toUtf8();
    }
    void guessFindsTheReadersPlaces()
    {
        QFETCH(QByteArray, file);
        QXmlStreamReader reader(file);
        ConfigContentSpan span;
        while (!reader.atEnd()) {
            reader.readNext();
            // The span looks at the reader's current token, so it has to be shown every token
            // directly after it is read.
            span.observe(reader);
        }
        QVERIFY(!reader.hasError());
        ContentDigestGuess guess(file);
        QVERIFY(guess.fileIsPlainUtf8());
        QVERIFY(guess.bytePlaces(span.afterStartTag(), span.afterEndTag()).has_value());
        // A start that is off by one gives no places, so the digest is not handed out for a
        // stretch that it was not made from.
        QVERIFY(guess.bytePlaces(span.afterStartTag() + 1, span.afterEndTag()) == std::nullopt);
        // The guess may save work but must not change the result: the checksum is the same with it
        // and without it.
        QCOMPARE(computeContentChecksum(file, span, &guess), computeContentChecksum(file, span));
    }

    // A large file's content is digested beside the parse, from where a signed
    // file has it; every row above comes out the same with a long comment
    // after the document, and a signed file's digest is the one made beside
    // the parse.
    void verifyLargeFile_data() { verifyAgainstParsedDocument_data(); }
    void verifyLargeFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(bool, guessed);
        const QString comment = QStringLiteral("\n<!-- %1 -->\n").arg(QString(ContentDigestGuess::MinimumBytes, 'x'));
        // The comment has to be in the file's own encoding; UTF-8 bytes after UTF-16 text would
        // spoil the document and the row would fail for the wrong reason.
        if (file.startsWith("\xFF\xFE"))
            file += QByteArray(reinterpret_cast<const char *>(comment.utf16()), comment.size() * 2);
        else
            file += comment.toUtf8();
        // Set to the opposite of what is expected, so the comparison fails if the helper returns
        // before writing it.
        bool digestGuessed = !guessed;
        verifyParsedFile(file, ok, &digestGuessed);
        QCOMPARE(digestGuessed, guessed);
    }

    // The file is read once: the check covers the bytes that were parsed, even
    // when the file is replaced or removed in between.
    void verifyCoversTheParsedBytes()
    {
        const QString path = m_dir.filePath(QStringLiteral("parsed.xml"));
        QVERIFY(writeFile(path, signConfiguration(Sample).toUtf8()));
        Logger logger(m_dir.filePath(QStringLiteral("log")));
        XMLConfigParser parser(&logger);
        QVERIFY(parser.parse(path));

        // With the file gone, a check that opened the path again would fail, so passing shows that
        // the parsed bytes were used.
        QVERIFY(QFile::remove(path));
        QVERIFY(SystemUtils().verifyConfigChecksum(path, &parser, &logger));
        // Another path is read for itself.
        QVERIFY(!SystemUtils().verifyConfigChecksum(path + QStringLiteral(".other"), &parser, &logger));
    }

    void verifyMissingFile()
    {
        Logger logger(m_dir.filePath(QStringLiteral("log")));
        XMLConfigParser parser(&logger);
        // The parser gets a plausible checksum without parsing, so that the unreadable file is
        // what fails the check and not an empty checksum.
        parser.setChecksum(QString::fromLatin1(computeConfigChecksum(Sample)));
        QVERIFY(!SystemUtils().verifyConfigChecksum(m_dir.filePath(QStringLiteral("absent.xml")), &parser, &logger));
        QCOMPARE(logger.getLines().last(), QStringLiteral("Unable to open configuration file for checksuming."));
    }

    // The signed fixtures pass the check as the loading thread runs it.
    void signedFixturesVerify_data()
    {
        QTest::addColumn<QString>("path");
        const QDir configs(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs"));
        // Folders are found by listing, so a new fixture is tested without an entry here and has
        // to be signed. The golden file lies beside the folders and needs its own row.
        for (const QString &name : configs.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(qPrintable(name)) << configs.filePath(name + QStringLiteral("/network_config.xml"));
        QTest::newRow("golden") << configs.filePath(QStringLiteral("checksum-golden.xml"));
    }
    void signedFixturesVerify()
    {
        QFETCH(QString, path);
        Logger logger(m_dir.filePath(QStringLiteral("log")));
        XMLConfigParser parser(&logger);
        QVERIFY(parser.parse(path));
        QVERIFY(SystemUtils().verifyConfigChecksum(path, &parser, &logger));
    }

    // A fixture signed once with the default key: a change of key or algorithm
    // would make every configuration file already issued fail its check.
    void goldenFixture()
    {
        QFile file(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/checksum-golden.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The expected value is written out here as well, so signing the file again after a change
        // of key or algorithm would satisfy the next line but not this one.
        QCOMPARE(checksumElementText(text), QStringLiteral("30c347628f8a471e3bdaf9d949a8f26d"));
        QCOMPARE(QString::fromLatin1(computeConfigChecksum(text)), checksumElementText(text));
    }
};

QTEST_APPLESS_MAIN(TestConfigChecksum)
#include "tst_configchecksum.moc"
