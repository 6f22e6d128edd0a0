// The GConf dump reader on small dumps: plain and list values, lookups, and
// documents that break off or cannot be read.

#include "core/Logger.h"
#include "desktop/GConfReader.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The head of a dump of /system/http_proxy as gconftool-2 writes it.
const QByteArray ProxyDump = R"(<gconfentryfile>
  <entrylist base="/system/http_proxy">
    <entry>
      <key>host</key>
      <schema_key>/schemas/system/http_proxy/host</schema_key>
      <value>
        <string>proxy.example.com</string>
      </value>
    </entry>
    <entry>
      <key>port</key>
      <value>
        <int>8080</int>
      </value>
    </entry>
    <entry>
      <key>use_http_proxy</key>
      <value>
        <bool>true</bool>
      </value>
    </entry>
    <entry>
      <key>host</key>
      <value>
        <string>second.example.com</string>
      </value>
    </entry>
    <entry>
      <key>ignore_hosts</key>
      <value>
        <list type="string">
          <value>
            <string>localhost</string>
          </value>
          <value>
            <string>127.0.0.0/8</string>
          </value>
        </list>
      </value>
    </entry>
    <entry>
      <key>empty_list</key>
      <value>
        <list type="string">
        </list>
      </value>
    </entry>
    <entry>
      <key>authentication_user</key>
      <schema_key>/schemas/system/http_proxy/authentication_user</schema_key>
    </entry>
  </entrylist>
</gconfentryfile>
)";

} // namespace

// Each test writes a dump to a file, parses it with a new reader and then looks at three things:
// the result of parse(), the entry list and the log. The log matters because the reader reports
// there what it skips.
class TestGConfReader : public QObject
{
    Q_OBJECT

private:
    // Each call writes a new file, dump1.xml, dump2.xml and so on, so no case reads another's
    // dump. A failed write gives a null path.
    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("dump%1.xml").arg(++m_files));
        return writeFile(path, content) ? path : QString();
    }

    QTemporaryDir m_dir;
    // Qt Test runs all rows on one object, so the count goes on from row to row.
    int m_files = 0;

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("schemaKey");
        QTest::addColumn<QString>("value");
        // The dump holds a second host entry with second.example.com; the lookup must stop at the
        // first.
        QTest::newRow("string, first of two with the key")
            << "host" << true << "/schemas/system/http_proxy/host" << "proxy.example.com";
        QTest::newRow("int stays text") << "port" << true << "" << "8080";
        QTest::newRow("bool stays text") << "use_http_proxy" << true << "" << "true";
        QTest::newRow("list gives its last element") << "ignore_hosts" << true << "" << "127.0.0.0/8";
        QTest::newRow("empty list") << "empty_list" << true << "" << "";
        // This entry has no value element at all, yet it is kept and found, with an empty value.
        QTest::newRow("schema key only") << "authentication_user" << true
                                         << "/schemas/system/http_proxy/authentication_user" << "";
        QTest::newRow("case matters") << "Host" << false << "" << "";
        // When found is false, the last two columns are not compared.
        QTest::newRow("absent") << "autoconfig_url" << false << "" << "";
    }

    void values()
    {
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, schemaKey);
        QFETCH(QString, value);
        Logger logger(m_dir.filePath(QStringLiteral("values.log")));
        GConfReader reader(&logger);
        QVERIFY(reader.parse(write(ProxyDump)));
        QCOMPARE(reader.getEntryList().getBase(), QStringLiteral("/system/http_proxy"));
        // Both host entries count, so a repeated key is kept in the list and not merged: six
        // different keys give seven entries.
        QCOMPARE(reader.getEntryList().getEntries().size(), 7);
        const std::optional<GConfEntry> entry = reader.getEntryList().findEntry(key);
        QCOMPARE(entry.has_value(), found);
        if (found) {
            QCOMPARE(entry->getKey(), key);
            QCOMPARE(entry->getSchemaKey(), schemaKey);
            QCOMPARE(entry->getValue(), value);
            // QCOMPARE treats a null and an empty QString as equal, so this separate check is
            // needed to show that the value is empty but not null.
            QVERIFY(!entry->getValue().isNull());
        }
        // Only the empty list is a value the reader does not know.
        QCOMPARE(logger.getLines().mid(1), QStringList{"Unknown value type <list>"});
    }

    // A document that breaks off inside its third entry keeps the two entries
    // completed before; a file that is missing or empty gives nothing.
    void brokenDocuments_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("keys");
        // The cut comes ten characters into this tag: five for <key> and five of the name, so the
        // text ends in "<key>use_h".
        const int third = ProxyDump.indexOf("<key>use_http_proxy</key>");
        QTest::newRow("broken in the third entry") << ProxyDump.left(third + 10) << QStringList{"host", "port"};
        QTest::newRow("empty file") << QByteArray() << QStringList();
        // The word is a mark for the test and is never written to a file; brokenDocuments() turns
        // it into a path where nothing exists.
        QTest::newRow("missing file") << QByteArray("missing") << QStringList();
    }

    void brokenDocuments()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, keys);
        Logger logger(m_dir.filePath(QStringLiteral("broken.log")));
        GConfReader reader(&logger);
        const QString path = content == "missing" ? m_dir.filePath(QStringLiteral("absent.xml")) : write(content);
        // parse() reports failure even when it has read entries, so a caller that goes by the
        // result alone would miss those kept in the list.
        QVERIFY(!reader.parse(path));
        QStringList read;
        for (const GConfEntry &entry : reader.getEntryList().getEntries())
            read << entry.getKey();
        // The order counts too: the entries stay as they stood in the dump.
        QCOMPARE(read, keys);
        // The entry that was open at the break must not turn up half filled.
        QVERIFY(!reader.getEntryList().findEntry(QStringLiteral("use_http_proxy")));
        const QStringList log = logger.getLines();
        QCOMPARE(log.last(), QStringLiteral("Unable to parse the configuration."));
        // When the file exists but is cut off or empty, the line before the last gives the
        // parser's exception. For a missing file no such line is asked for.
        if (content != "missing")
            QVERIFY2(log.at(log.size() - 2).startsWith("Exception : \""), qPrintable(log.join('\n')));
    }

    // Elements outside a dump's nesting are logged and skipped; the parse goes on.
    void unknownElements()
    {
        Logger logger(m_dir.filePath(QStringLiteral("unknown.log")));
        GConfReader reader(&logger);
        QVERIFY(reader.parse(write("<gconfentryfile><other/><entrylist><entry><key>k</key>"
                                   "<value><float>1.5</float></value></entry></entrylist></gconfentryfile>")));
        // The first log line is left out of the comparison. The empty element <other/> gives two
        // lines, because its start and its end are reported separately.
        QCOMPARE(logger.getLines().mid(1), (QStringList{"Unknown tag <other>", "Unknown closing tag </other>",
                                                         "Unknown value type <float>"}));
        // The entrylist element here has no base attribute, which leaves the base empty and does
        // not fail the parse.
        QCOMPARE(reader.getEntryList().getBase(), QString());
        // An unknown value type costs the entry its value but not its place in the list. The
        // lookup is dereferenced without a test, so it relies on the entry being there.
        QCOMPARE(reader.getEntryList().findEntry(QStringLiteral("k"))->getValue(), QString());
    }
};

// This main creates a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestGConfReader)
#include "tst_gconfreader.moc"
