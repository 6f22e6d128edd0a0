// The desktop proxy setting against the session's real GConf
// (with-desktop-session): check, fix and check again per mode, and what
// happens without gconftool-2.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/GConfEntryList.h"
#include "desktop/GConfWriter.h"
#include "desktop/UbuntuProxy.h"
#include "support/DesktopSession.h"
#include "support/StandInCommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Puts known entries into GConf, lets UbuntuProxy check and fix them, and reads GConf back to see
// what was really written. modes() takes a row from modes_data(), loads its entries, calls run()
// and then dumps both directories, so the setting's own verdict is not the sole evidence. init()
// empties the two directories first, since GConf outlives a row and would pass one row's values to
// the next. The last two tests cover a missing tool and the text of one entry.
const QString HttpProxy = QStringLiteral("/system/http_proxy");
const QString Proxy = QStringLiteral("/system/proxy");

// What GConf holds before the check: use_http_proxy, host and port.
QByteArray proxyEntries(const QByteArray &use, const QByteArray &host, const QByteArray &port)
{
    // The keys are relative to the base, so "port" becomes /system/http_proxy/port. The arguments
    // go in unescaped and must already be valid XML text.
    return "<gconfentryfile><entrylist base=\"/system/http_proxy\">"
           "<entry><key>use_http_proxy</key><value><bool>" + use + "</bool></value></entry>"
           "<entry><key>host</key><value><string>" + host + "</string></value></entry>"
           "<entry><key>port</key><value><int>" + port + "</int></value></entry>"
           "</entrylist></gconfentryfile>\n";
}

// Keeps a missing key apart from an empty value: a row expecting "host=" needs the key to exist
// with an empty string, while "use_http_proxy=<absent>" needs it never to have been written.
QString valueOf(const GConfEntryList &entries, const QString &key)
{
    const std::optional<GConfEntry> entry = entries.findEntry(key);
    return entry ? entry->getValue() : QStringLiteral("<absent>");
}

} // namespace

class TestUbuntuProxy : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        bool before = false;
        bool after = false;
        QStringList log;
    };

    // The worker's protocol: check; when it fails, fix and check again.
    Result run(const QString &mode, const QString &additional)
    {
        ConfigSetting record;
        record.setRequiredValue(mode);
        record.setAdditionalValue(additional);
        // The counter gives each run a log file of its own, so lines of an earlier run cannot
        // satisfy a later comparison.
        Logger logger(m_dir.filePath(QStringLiteral("proxy%1.log").arg(++m_logs)));
        UbuntuProxy proxy(&record, &logger, nullptr, nullptr, nullptr);
        Result result;
        result.before = proxy.check();
        // When the first check passes there is no second one, and both results are the same.
        result.after = result.before;
        if (!result.before && proxy.canFix()) {
            // Whether the fix worked is judged by the second check alone.
            proxy.fix();
            result.after = proxy.check();
        }
        result.log = logger.getLines().mid(1);
        return result;
    }

    QTemporaryDir m_dir;
    int m_logs = 0;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class, so without the private
        // session neither init() nor a row touches GConf.
        if (!DesktopSession::active())
            QSKIP("needs the private session of with-desktop-session");
    }

    void init()
    {
        // Runs before every row as well as every plain test. Both directories are cleared because
        // the autoconfig URL lies in the second one.
        QVERIFY(DesktopSession::clear(HttpProxy));
        QVERIFY(DesktopSession::clear(Proxy));
    }

    void modes_data()
    {
        QTest::addColumn<QByteArray>("gconf");       // entries before; empty: nothing
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("additional");
        QTest::addColumn<bool>("correctBefore");
        QTest::addColumn<bool>("correctAfter");
        QTest::addColumn<QStringList>("written");    // "key=value" read back afterwards
        QTest::addColumn<QString>("logLine");        // one line the run must log

        const QByteArray none;
        // The old host must still be there: the first check passes, so no fix runs that would
        // empty it.
        QTest::newRow("0, already off") << proxyEntries("false", "old.example.com", "3128") << "0" << "" << true
                                        << true << QStringList{"use_http_proxy=false", "host=old.example.com"}
                                        << "use_http_proxy is false!";
        // Switching off also empties the host and the autoconfig URL and sets the port to 0.
        QTest::newRow("0, on") << proxyEntries("true", "old.example.com", "3128") << "0" << "" << false << true
                               << QStringList{"use_http_proxy=false", "host=", "port=0", "/autoconfig_url="}
                               << "Ubuntu proxy settings are correct.";
        // The key stays absent because a check that passes at once leaves no fix to write it.
        QTest::newRow("1, whatever GConf holds") << none << "1" << "" << true << true
                                                 << QStringList{"use_http_proxy=<absent>"}
                                                 << "Autodetect isn't supported in the 'system' settings.  Returning "
                                                    "true so we don't get stuck!";
        QTest::newRow("2, empty GConf") << none << "2" << "proxy.example.com:8080" << false << true
                                        << QStringList{"use_http_proxy=true", "host=proxy.example.com", "port=8080",
                                                       "/autoconfig_url="}
                                        << "Found Port : 8080";
        // The expected line comes from the first check, which still finds 3128; the fix then
        // writes 8080.
        QTest::newRow("2, other port") << proxyEntries("true", "proxy.example.com", "3128") << "2"
                                       << "proxy.example.com:8080" << false << true
                                       << QStringList{"host=proxy.example.com", "port=8080"}
                                       << "Current port : 3128          Desired : 8080";
        QTest::newRow("2, same") << proxyEntries("true", "proxy.example.com", "8080") << "2" << "proxy.example.com:8080"
                                 << true << true << QStringList{"port=8080"} << "Found : proxy.example.com";
        // Without a port the proxy is set and GConf's port kept: an empty int
        // would never load, so a comparison with it could never pass.
        QTest::newRow("2, host without a port") << proxyEntries("true", "old.example.com", "3128") << "2"
                                                << "proxy.example.com" << false << true
                                                << QStringList{"host=proxy.example.com", "port=3128"}
                                                << "Ubuntu proxy settings are correct.";
        // GConf stores the port as an int, so 080 comes back as 80. The comparison is between
        // texts, "80" against "080", and fails again after the fix.
        QTest::newRow("2, port with a leading zero") << proxyEntries("true", "p", "80") << "2" << "p:080" << false
                                                     << false << QStringList{"port=80"}
                                                     << "Current port : 80          Desired : 080";
        // In mode 3 the whole text is the autoconfig URL: its :8080 is not split off, and the port
        // entry becomes 0.
        QTest::newRow("3, URL with a port") << none << "3" << "http://wpad.example.com:8080" << false << true
                                            << QStringList{"use_http_proxy=true", "host=", "port=0",
                                                           "/autoconfig_url=http://wpad.example.com:8080"}
                                            << "autoconfig_url seems correct!";
        // The & is special in the XML entry file and must still come back from GConf unchanged.
        // The log line is from the first check, as init() left no autoconfig URL.
        QTest::newRow("3, file URL with &") << proxyEntries("true", "p", "80") << "3" << "http://wpad.example.com/proxy.pac?a=1&b=2" << false
                                            << true
                                            << QStringList{"/autoconfig_url=http://wpad.example.com/proxy.pac?a=1&b=2"}
                                            << "autoconfig_url wasn't found.";
        // An unknown mode fails both times and must leave the loaded entries as they were.
        QTest::newRow("7") << proxyEntries("true", "p", "80") << "7" << "" << false << false
                           << QStringList{"use_http_proxy=true", "host=p"} << "Unknown proxy setting of 7!!";
        QTest::newRow("not a number") << none << "x" << "" << false << false
                                      << QStringList{"use_http_proxy=<absent>"} << "Unable to convert 'x' to an integer!";
    }

    void modes()
    {
        QFETCH(QByteArray, gconf);
        QFETCH(QString, mode);
        QFETCH(QString, additional);
        QFETCH(bool, correctBefore);
        QFETCH(bool, correctAfter);
        QFETCH(QStringList, written);
        QFETCH(QString, logLine);
        // Rows with no entries skip the load, so they start from the directories init() has
        // emptied.
        if (!gconf.isEmpty())
            QVERIFY(DesktopSession::load(gconf));

        const Result result = run(mode, additional);
        QCOMPARE(result.before, correctBefore);
        QCOMPARE(result.after, correctAfter);
        QVERIFY2(result.log.contains(logLine), qPrintable(result.log.join('\n')));

        const GConfEntryList httpProxy = DesktopSession::dump(HttpProxy);
        const GConfEntryList proxy = DesktopSession::dump(Proxy);
        for (const QString &expected : written) {
            const QString key = expected.section('=', 0, 0);
            const QString value = key.startsWith('/') ? valueOf(proxy, key.mid(1)) : valueOf(httpProxy, key);
            QCOMPARE(value, expected.section('=', 1));
        }
        // The writer is created just to learn the path. No entry file may remain, whether the fix
        // ran or not.
        QVERIFY(!QFile::exists(GConfWriter(nullptr).entryFilePath()));
    }

    // Without gconftool-2 the check fails with its line and the fix with the
    // load's line; the process goes on and the setting stays a problem.
    void withoutGConfTool()
    {
        StandInCommands commands;
        // Has to come before run(), which would otherwise find the real gconftool-2.
        commands.hideSystemCommands();
        const Result result = run(QStringLiteral("2"), QStringLiteral("proxy.example.com:8080"));
        QVERIFY(!result.before);
        QVERIFY(!result.after);
        // One line for each check, before and after the fix; a count of 1 would mean that the
        // second check did not get as far as the dump.
        QCOMPARE(result.log.count("Couldn't dump the http_proxy section.  We won't be able to set up the proxy "
                                  "configuration!"),
                 2);
        // Shows that the fix was really tried and got as far as loading its file.
        QVERIFY(result.log.contains("Unable to install created proxy config using gconftool-2!!!"));
        // The entry file has to be removed after a failed load too.
        QVERIFY(!QFile::exists(GConfWriter(nullptr).entryFilePath()));
    }

    // The entry file of the proxy, byte for byte where its layout is odd: the
    // int entry has no line breaks around its value and none after it.
    void intEntryLayout()
    {
        // The key is relative to its entry list's base, while the schema key is a full path.
        QCOMPARE(GConfWriter::makeIntEntry("http_proxy/port", "/schemas/system/http_proxy/port", "8080"),
                 QStringLiteral("\t<entry>\n\t\t<key>http_proxy/port</key>\n\t\t<schema_key>/schemas/system/http_proxy/"
                                "port</schema_key>\n\t\t<value>\t\t\t<int>8080</int>\n\t\t\t</value>\n\t</entry>"));
    }
};

QTEST_GUILESS_MAIN(TestUbuntuProxy)
#include "tst_ubuntuproxy.moc"
