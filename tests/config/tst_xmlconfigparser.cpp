/*
 * Feeds XMLConfigParser small documents built in the tests and fixture files from disk, then
 * compares what its getters return. ParsedConfig does the common part: it takes the bytes and
 * offers the parse's result as ok, the parser as document, and the logger, directory and path that
 * were used. Fixture tests go from a folder name through fixture() and readFile() to a
 * ParsedConfig of their own, so no parser state passes from one test to the next. The last tests
 * hold the parser to its limits: external files stay unread and nested entities cannot grow
 * without end.
 */
#include "core/ConfigChecksum.h"
#include "core/config/XMLConfigParser.h"
#include "support/ParsedConfig.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    // The macro is joined to the literal at compile time, so the build has to define it as a
    // quoted string.
    return QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/%1/network_config.xml").arg(name);
}

// Each name becomes a row of fixtures(). A new fixture folder is not tested here until it is added
// to this list.
const QStringList fixtureNames = {"wifi-peap",     "wifi-eap-tls", "wpa-personal",  "open",
                                  "wired-peap",    "multi-network", "hidden-network", "message-markup"};

} // namespace

class TestXMLConfigParser : public QObject
{
    Q_OBJECT

private slots:
    void emptyDocument()
    {
        Logger logger(QDir::temp().filePath("tst_xmlconfigparser.log"));
        XMLConfigParser document(&logger);
        // A parser that has not parsed anything answers with zeros and empty values, so callers
        // may ask before a load.
        QCOMPARE(document.getNetworkItemCount(), 0);
        QVERIFY(document.getChecksum().isEmpty());
        QCOMPARE(document.getGuiFlags(), 0);

        // An element that is present but has no items gives the same empty lists, and the parse
        // still succeeds.
        ParsedConfig parsed(configWithNetwork("<network_items/>"));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.document.getNetworkItemCount(), 0);
        QVERIFY(parsed.document.getNetworkItemNames().isEmpty());
        QVERIFY(parsed.document.getNetworkItemDescriptions().isEmpty());
        QVERIFY(parsed.document.getNetworkItemHiddenFlags().isEmpty());
    }

    void missingFile()
    {
        ParsedConfig parsed("<contents/>");
        // A second parser writes to the first one's logger, which is how parsed.logLines() shows
        // what the failed parse logged. The first document is there for its logger and directory.
        XMLConfigParser document(&parsed.logger);
        QVERIFY(!document.parse(parsed.dir.filePath("absent.xml")));
        const QStringList lines = parsed.logLines();
        QCOMPARE(lines.size(), 2);
        // Just the start is compared; the exception's text after the opening quote is left free.
        QVERIFY(lines[0].startsWith("Exception : \""));
        QCOMPARE(lines[1], QString("Unable to parse the configuration."));
        QVERIFY(!document.parse(parsed.dir.path())); // a directory reads as nothing, too
    }

    // Nothing is cleared: a second parse adds the items again.
    void secondParseAppends()
    {
        ParsedConfig parsed(readFile(fixture("hidden-network")));
        QVERIFY(parsed.ok);
        QVERIFY(parsed.document.parse(parsed.path()));
        // The items of the first parse keep the indexes 0 and 1, and the repeated ones get 2 and
        // 3.
        QCOMPARE(parsed.document.getNetworkItemNames(),
                 (QStringList{"Campus Secure", "Kiosk Network", "Campus Secure", "Kiosk Network"}));
    }

    void itemLists()
    {
        ParsedConfig parsed(readFile(fixture("hidden-network")));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.document.getNetworkItemCount(), 2);
        // The three lists run in parallel: index 1 is the kiosk network in the names, in the
        // descriptions and in the hidden flags. A hidden network is listed like any other.
        QCOMPARE(parsed.document.getNetworkItemNames(), (QStringList{"Campus Secure", "Kiosk Network"}));
        QCOMPARE(parsed.document.getNetworkItemDescriptions(),
                 (QStringList{"Secure wireless network for students and staff.",
                              "Network of the public kiosks (set up by staff only)."}));
        QCOMPARE(parsed.document.getNetworkItemHiddenFlags(), (QList<bool>{false, true}));
        // The preset password stays in its scrambled form.
        const QString password = parsed.document.getNetworkItem(1).getDefaultPassword();
        // The scrambled form takes eight upper-case hexadecimal digits for each character, so the
        // 16 characters here give 128.
        QCOMPARE(password.size(), 8 * int(strlen("Kiosk-Setup-2291")));
        QVERIFY(QRegularExpression("^[0-9A-F]+$").match(password).hasMatch());
    }

    void documentOptions()
    {
        ParsedConfig parsed(configWithNetwork(
            "<options><option id=\"404\"></option><option id=\"404\">later</option>"
            "<option id=\"334\">20</option></options>"));
        QVERIFY(parsed.ok);
        // The first option with a given id wins even when it is empty, so "later" is not returned.
        // QString() compares equal to an empty string, so a caller cannot tell this case by
        // comparison from the missing id 335 below.
        QCOMPARE(parsed.document.getOptionValue("404"), QString());
        QCOMPARE(parsed.document.getOptionValue("334"), QString("20"));
        QCOMPARE(parsed.document.getOptionValue("335"), QString());
    }

    // Every fixture parses without a log line, and its checksum is the one
    // the checksum test computes from its content.
    void fixtures_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : fixtureNames)
            QTest::newRow(qPrintable(name)) << name;
    }

    void fixtures()
    {
        QFETCH(QString, name);
        const QByteArray bytes = readFile(fixture(name));
        QVERIFY(!bytes.isEmpty());
        ParsedConfig parsed(bytes);
        QVERIFY(parsed.ok);
        // On failure the lines themselves are printed, as the count alone would not tell what the
        // parser objected to.
        QVERIFY2(parsed.logLines().isEmpty(), qPrintable(parsed.logLines().join('\n')));
        QVERIFY(parsed.document.getNetworkItemCount() >= 1);
        QCOMPARE(parsed.document.getServerAddress(), QString("https://enroll.example.edu"));
        QCOMPARE(parsed.document.getOptionValue("334"), QString("20"));
        // The left side is the value stored in the file and the right side is worked out from its
        // text. A fixture whose content is edited must therefore be signed again.
        QCOMPARE(parsed.document.getChecksum(),
                 QString::fromLatin1(computeConfigChecksum(QString::fromUtf8(bytes))));
    }

    void peapFixture()
    {
        ParsedConfig parsed(readFile(fixture("wifi-peap")));
        QVERIFY(parsed.ok);
        const XMLConfigParser &document = parsed.document;
        QCOMPARE(document.getSubnets(), QString("10.20.0.0/16;10.30.0.0/16"));
        QCOMPARE(document.getVersion(), QString("5.0"));
        QCOMPARE(document.getWelcomeTitle(), QString("Example University Network Setup"));
        QCOMPARE(document.getLicensee(), QString("EXU-2291"));
        QCOMPARE(document.getContactPhone(), QString("+1 555 0100"));

        const NetworkItem item = document.getNetworkItem(0);
        QCOMPARE(item.getEnableRemoteUpload(), 7);
        QCOMPARE(item.getValidationGrep(), QString("Example University Network"));
        QCOMPARE(item.getSsidConflict(), QString("eduroam;campus-guest"));
        QCOMPARE(item.getOptionValue("414"), QString("Please enter your university ID without @example.edu."));

        // A copy that is not const, because walking the sections further down moves the profile's
        // iterator.
        ConfigProfile profile = item.getProfile(0);
        QCOMPARE(profile.getShowPreCreds(), 1);
        QCOMPARE(profile.getConditionCount(), 3);
        // A setting's value may sit in one of several fields: these three are read as the
        // additional value, 40014 as the required value and the certificate 61302 as the
        // unenforced value.
        QCOMPARE(profile.getSetting(1, 40012).getAdditionalValue(), QString("campus-secure"));
        QCOMPARE(profile.getSetting(1, 40043).getAdditionalValue(), QString("Campus Secure"));
        QCOMPARE(profile.getSetting(1, 40013).getAdditionalValue(), QString("PEAP"));
        QCOMPARE(profile.getSetting(1, 40014).getRequiredValue(), QString("MSCHAPV2"));
        const QString pem = profile.getSetting(1, 61302).getUnenforcedValue();
        QVERIFY(pem.startsWith("-----BEGIN CERTIFICATE-----\n"));
        // The line breaks of the certificate are kept, but no newline follows its last line.
        QVERIFY(pem.endsWith("\n-----END CERTIFICATE-----"));

        QStringList walked;
        // Both iterators are reset before their walk, so that it starts at the first entry
        // whatever was read earlier.
        profile.resetSectionIterator();
        for (int i = 0; i < profile.getSectionCount(); ++i) {
            ConfigSection section = profile.getNextSection();
            const int number = section.getId().toInt();
            section.resetSettingIterator();
            // The count is taken for the same number that getNextSetting() is given, so the inner
            // loop asks for exactly as many settings as there are and does not run past the last.
            const int count = section.countSettings(number);
            for (int j = 0; j < count; ++j)
                walked.append(section.getNextSetting(number).getId());
        }
        // The settings are not sorted by id: 40043 comes before 40012.
        QCOMPARE(walked, (QStringList{"40038", "40039", "40040", "40041", "40043", "40012", "40025", "40013",
                                      "40014", "40015", "40046", "61302", "80020", "80024"}));
    }

    void messageFixture()
    {
        ParsedConfig parsed(readFile(fixture("message-markup")));
        QVERIFY(parsed.ok);
        // Elements inside the message come back as text, with br as a start and end tag pair, and
        // the line ends and double blanks are kept.
        QCOMPARE(parsed.document.getNetworkItem(0).getMessage(),
                 QString("Before you continue:<br></br>\n<b>Save your work.</b>  The wireless connection will be "
                         "<i>restarted</i>.<br></br>\nRead the <a>wireless guide</a> for details."));
    }

    // Only the given bytes are read: an external entity is never fetched,
    // whatever the parse's outcome.
    void externalEntitiesAreNotFetched()
    {
        QTemporaryDir dir;
        // The entity points to a real, readable file, so a parser that did fetch it would succeed
        // and the text would show up.
        QFile secret(dir.filePath("secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET");
        secret.close();
        // The encoded form keeps blanks or quotes in the temporary path from breaking the
        // declaration it is pasted into.
        const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
        ParsedConfig parsed("<?xml version=\"1.0\"?>\n<!DOCTYPE contents [<!ENTITY ext SYSTEM \"" + url
                            + "\">]>\n<contents><content><network><name>A&ext;B</name>"
                              "<network_items><network_item><name>&ext;</name></network_item></network_items>"
                              "</network></content></contents>");
        QVERIFY(!parsed.document.getName().contains("TOPSECRET"));
        // The parse may have stopped early, so there may be no items to look at; ok is
        // deliberately not checked for this document.
        for (int i = 0; i < parsed.document.getNetworkItemCount(); ++i)
            QVERIFY(!parsed.document.getNetworkItem(i).getName().contains("TOPSECRET"));
        for (const QString &line : parsed.logLines())
            QVERIFY(!line.contains("TOPSECRET"));

        ParsedConfig withDtd("<?xml version=\"1.0\"?>\n<!DOCTYPE contents SYSTEM \"" + url
                             + "\">\n<contents><content><network><name>N</name></network></content></contents>");
        // The named file holds no valid DTD, so a parser that read it could not accept this
        // document.
        QVERIFY(withDtd.ok);
        QCOMPARE(withDtd.document.getName(), QString("N"));
    }

    // Nested internal entities must not blow up time or memory.
    void entityExpansionIsBounded()
    {
        QByteArray dtd = "<!DOCTYPE contents [<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
        // Each level repeats the one below eight times: e0 has 16 characters, e1 has 128 and e12
        // would have 16 * 8^12, about 1.1 trillion. The second arg() fills all eight %2 places at
        // once.
        for (int i = 1; i <= 12; ++i)
            dtd += QStringLiteral("<!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;\">")
                       .arg(i).arg(i - 1).toLatin1();
        dtd += "]>";
        QElapsedTimer timer;
        timer.start();
        ParsedConfig parsed("<?xml version=\"1.0\"?>\n" + dtd
                            + "<contents><content><network><name>&e12;</name></network></content></contents>");
        // The document has to be refused, not cut short. The generous time limit below catches a
        // parser that refuses it only after expanding a good part of it.
        QVERIFY(!parsed.ok);
        QVERIFY(timer.elapsed() < 10000);
    }
};

QTEST_GUILESS_MAIN(TestXMLConfigParser)
#include "tst_xmlconfigparser.moc"
