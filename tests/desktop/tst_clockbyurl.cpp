// The server-time clock setting: the answer's reading as a table over a
// fixed clock in a fixed time zone, and the request itself against a local
// HTTPS server (good answer, expired and wrong-host certificates, silence,
// 404, a trailing line end) and the URL taken from the configuration.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/XMLConfigParser.h"
#include "desktop/LinuxSystemClockByUrlSetting.h"
#include "server/Http.h"
#include "support/LocalHttpServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <map>
#include <memory>

namespace {

// 00:00:00 UTC on 1 January 2013, which is 05:30 in the test's time zone.
constexpr uint Jan2013 = 1356998400;

// The machine's local time now, as the service writes it, shifted by days.
QByteArray serverTime(int days)
{
    // With the clock at 05:30:00 on 1 January 2013 and days = 30, this gives
    // "TIMESTAMP:20130131-053000".
    return "TIMESTAMP:" + QDateTime::currentDateTime().addDays(days).toString("yyyyMMdd-hhmmss").toLatin1();
}

} // namespace

// Both tables rest on one rule: an answer that is missing or cannot be read lets the check pass
// with a line in the log, and a readable time too far from the local clock fails it.
class TestClockByUrl : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LocalHttpServer::Certificates m_certificates;
    // Servers live on from row to row, so their request lists grow and a row has to count from
    // where it began.
    std::map<QString, std::unique_ptr<LocalHttpServer>> m_servers; // one per certificate

    LocalHttpServer *serverWith(const QString &certificate)
    {
        // Looking up a new name puts a null pointer in the map, which marks a server still to be
        // made.
        std::unique_ptr<LocalHttpServer> &server = m_servers[certificate];
        if (!server) {
            server = std::make_unique<LocalHttpServer>();
            if (!server->start(0, m_certificates.pem(certificate), m_certificates.key(certificate)))
                return nullptr;
        }
        // The map keeps ownership; the caller gets a plain pointer, or null if the start failed.
        return server.get();
    }

private slots:
    void initTestCase()
    {
        // A zone without daylight saving, half an hour off the hour, so a
        // time read as UTC instead of local time shows.
        qputenv("TZ", "BHT-05:30");
        // In a POSIX zone string the offset counts westward, so -05:30 lies 5 hours 30 minutes
        // ahead of UTC. tzset makes the C library take up the changed variable.
        tzset();
        QVERIFY(m_dir.isValid());
        QVERIFY(LocalHttpServer::makeCertificates(m_dir.path(), &m_certificates));
        QVERIFY(LocalHttpServer::trustCertificates(m_certificates.pem("ca")));
    }

    void compare_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("within");
        QTest::addColumn<QString>("logLine");
        const QString outside = "Local clock does not fall within tolerances to be valid.";
        const QString unreadable = "Error converting timestamp.";
        QTest::newRow("same time") << "TIMESTAMP:20130101-053000" << true << QString();
        // The tolerance includes its end: exactly 7 days, or 604800 seconds, still passes, and the
        // next row's 604801 does not. The two rows after that test the same edge in the other
        // direction.
        QTest::newRow("seven days ahead") << "TIMESTAMP:20130108-053000" << true << QString();
        QTest::newRow("a second more ahead") << "TIMESTAMP:20130108-053001" << false << outside;
        QTest::newRow("seven days behind") << "TIMESTAMP:20121225-053000" << true << QString();
        QTest::newRow("a second more behind") << "TIMESTAMP:20121225-052959" << false << outside;
        // Midnight on 9 January is 7 days, 18 hours and 30 minutes after the clock's 05:30 on 1
        // January, so it is out of bounds. Had the time been refused as unreadable, the row would
        // pass instead.
        QTest::newRow("invalid time of day counts as midnight") << "TIMESTAMP:20130109-999999" << false << outside;
        QTest::newRow("invalid date") << "TIMESTAMP:20131345-000000" << true << unreadable;
        // A well-formed date can be refused too: this one is treated as unreadable, not as years
        // out of bounds.
        QTest::newRow("year 1999") << "TIMESTAMP:19991231-235959" << true << unreadable;
        // The line end makes the time piece seven characters long instead of six.
        QTest::newRow("trailing line end") << "TIMESTAMP:20130101-053000\n" << true
                                           << "Time portion of timestamp is too long.  Value : 053000";
        QTest::newRow("wrong token") << "timestamp:20130101-053000" << true
                                     << "Timestamp didn't start with proper token!  Token : timestamp";
        QTest::newRow("no time piece") << "TIMESTAMP:20130101" << true
                                       << "Timestamp has no time portion.  Value : 20130101";
        // There is no dash here either, yet the complaint expected is about the length of the date
        // piece.
        QTest::newRow("date piece too long") << "TIMESTAMP:20130101053000" << true
                                             << "Date portion of timestamp is too long.  Value : 20130101053000";
        QTest::newRow("two colons") << "TIMESTAMP:2013:01" << true
                                    << "Split timestamp string didn't return expected two parts!";
        QTest::newRow("three dashes") << "TIMESTAMP:20130101-053000-1" << true
                                      << "Time portion couldn't be split in to date and time.  Value : "
                                         "20130101-053000-1";
    }

    void compare()
    {
        QFETCH(QString, answer);
        QFETCH(QString, logLine);
        Logger logger(m_dir.filePath("compare.log"));
        // The reading needs just the logger; the answer, the tolerance in days and the clock come
        // in as arguments, so the machine's own time plays no part.
        LinuxSystemClockByUrlSetting setting(nullptr, &logger, nullptr, nullptr, nullptr);
        // QTEST compares with the named column directly, which is why "within" is not fetched
        // above.
        QTEST(setting.compareWithLocalClock(answer, "7", Jan2013), "within");
        const QStringList log = logger.getLines();
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log.join('\n')));
    }

    // The whole check against a local HTTPS server. The service's URL is
    // derived from the server address (the upload script's path replaced),
    // or is the setting's own.
    void overHttps_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ownUrl");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("logLine");
        const QString passes = "Clock is within allowed bounds.";
        const QString fails = "Clock is outside allowed bounds.  Will ask user to fix.";
        const QString noTime = "Failed to acquire timestamp from URL.";
        QTest::newRow("good answer") << "server" << false << 200 << serverTime(0) << false << true << passes;
        QTest::newRow("good answer, own URL") << "server" << false << 200 << serverTime(0) << true << true << passes;
        QTest::newRow("clock a month off") << "server" << false << 200 << serverTime(30) << false << false << fails;
        // The time is a month off, so the failing check proves that the answer was read in spite
        // of the certificate.
        QTest::newRow("expired certificate: answer still read")
            << "expired" << false << 200 << serverTime(-30) << false << false << fails;
        // From here on the bodies are a month off or no time at all. A passing check together with
        // the log line shows that no usable time was taken from the answer.
        QTest::newRow("wrong host name refused") << "wronghost" << false << 200 << serverTime(30) << false << true
                                                 << noTime;
        QTest::newRow("silence: time-out") << "server" << true << 200 << serverTime(30) << false << true << noTime;
        QTest::newRow("404") << "server" << false << 404 << serverTime(30) << false << true
                             << "Error getting web page.  Result code : 404";
        QTest::newRow("trailing line end") << "server" << false << 200 << serverTime(30) + "\n" << false << true
                                           << "Error converting timestamp.";
        QTest::newRow("long answer logged in part")
            << "server" << false << 200 << QByteArray(200000, 'x') << false << true
            << "Timestamp in : " + QString(Http::LoggedAnswerChars, 'x') + " [... 200000 characters in all]";
    }

    void overHttps()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, silent);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ownUrl);
        QFETCH(QString, logLine);

        LocalHttpServer *server = serverWith(certificate);
        QVERIFY(server);
        LocalHttpServer::Response response{status, {}, {{"Content-Type", "text/plain"}}, body};
        // The address set below ends in /pipe/postData.php, and the check is expected to ask the
        // same server for /tools/timestamp.php instead.
        const QString path = ownUrl ? "/own/time" : "/tools/timestamp.php";
        server->setResponse(path, silent ? LocalHttpServer::Response::silence() : response);
        // Earlier rows may have used this server already, so just the growth of its list is
        // compared.
        const int requestsBefore = server->requests().size();

        Logger logger(m_dir.filePath("https.log"));
        XMLConfigParser parser(&logger);
        parser.setServerAddress(server->url("/pipe/postData.php"));
        ConfigSetting record;
        // The setting's own URL must win over the server address, which is set in either case; the
        // query shows that it is sent on unchanged.
        if (ownUrl)
            record.setUnenforcedValue(server->url(path + "?x=1"));
        // Kept short because the silent server makes the check wait this long. The 10 seconds
        // allowed below leave room for a slow machine and still catch a check that ignores the
        // time-out.
        constexpr int TimeoutMs = 1500;
        LinuxSystemClockByUrlSetting setting(&record, &logger, &parser, nullptr, nullptr, TimeoutMs);
        QElapsedTimer timer;
        timer.start();
        QTEST(setting.check(), "ok");
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!setting.canFix());
        const QStringList log = logger.getLines();
        QVERIFY2(log.contains(logLine), qPrintable(log.join('\n')));
        // The long answer must not reach the log whole. The 100 characters to spare cover the text
        // around the excerpt: 15 before it and 31 after it in the expected line.
        for (const QString &line : log)
            QVERIFY2(line.size() < Http::LoggedAnswerChars + 100, qPrintable(line.left(100)));
        // A refused certificate can end the connection before a request is sent, so that row makes
        // no claim about requests.
        if (certificate != "wronghost") {
            const QList<QByteArray> requests = server->requests();
            // Exactly one request: neither silence nor a 404 leads to a second try.
            QCOMPARE(requests.size(), requestsBefore + 1);
            // The closing space ends the target in the request line, so a longer path or an added
            // query would not match.
            QVERIFY(requests.last().startsWith("GET " + path.toLatin1() + (ownUrl ? "?x=1" : "") + " "));
        }
    }

    // Addresses that name no web server leave the check passing unasked.
    void unusableServerAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("none") << QString();
        // Apart from the case of its scheme this is an ordinary address, so the row shows that the
        // scheme is matched by exact case.
        QTest::newRow("capital HTTP") << "HTTP://127.0.0.1:1/pipe/postData.php";
        QTest::newRow("ftp") << "ftp://127.0.0.1/pipe/postData.php";
    }

    void unusableServerAddress()
    {
        QFETCH(QString, address);
        Logger logger(m_dir.filePath("address.log"));
        XMLConfigParser parser(&logger);
        parser.setServerAddress(address);
        // The record holds no URL of its own, which leaves the server address as the one source.
        ConfigSetting record;
        LinuxSystemClockByUrlSetting setting(&record, &logger, &parser, nullptr, nullptr);
        QVERIFY(setting.check());
        // As the last line in the log, this shows that the check stopped here instead of going on
        // to a request.
        QCOMPARE(logger.getLines().last(), "Insufficient information to request timestamp from remote server.");
    }
};

QTEST_GUILESS_MAIN(TestClockByUrl)
#include "tst_clockbyurl.moc"
