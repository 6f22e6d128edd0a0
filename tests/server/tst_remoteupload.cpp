/*
 * Drives RemoteUpload against two local web servers, one plain on port 80 and one with TLS on port
 * 443, and compares the bytes they receive with hand-written expectations. The servers live as
 * long as the test object and their request lists are not emptied between tests, so a test that
 * inspects a request first notes how many the server already holds and then expects one more. Each
 * upload runs on the test's own event loop: a send call starts it, finished() ends it, and the
 * status code is read afterwards. The later tests turn to exchanges that fail, stall, answer too
 * much or are replaced by a newer message.
 */
#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "server/RemoteUpload.h"
#include "support/BusyReader.h"
#include "support/LocalHttpServer.h"
#include "support/NmDouble.h"
#include "support/PeakMemory.h"
#include "support/StandInCommands.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Lets a Response be a column type, which the data table of unanswered() needs for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

// Runs inside with-netns (so the servers can take ports 80 and 443) and
// with-nm-double (the chosen device's interface name comes from NetworkManager).
class TestRemoteUpload : public QObject
{
    Q_OBJECT

private:
    // Holds the certificates and the log files. Declared first, it is destroyed last, after the
    // servers and the logger that use files in it.
    QTemporaryDir m_dir;
    LocalHttpServer m_http;
    LocalHttpServer m_https;
    // Made in initTestCase, once m_dir is known to be valid.
    std::unique_ptr<Logger> m_logger;

    // The one request the upload made, once finished() has come.
    QByteArray awaitRequest(RemoteUpload &upload, LocalHttpServer &server, int before)
    {
        // The spy sees only what is emitted from here on, so a caller must come here straight
        // after starting the upload, without running the event loop in between.
        QSignalSpy finished(&upload, &RemoteUpload::finished);
        if (!finished.wait(10000) || !server.waitForRequests(before + 1))
            return QByteArray();
        const QList<QByteArray> requests = server.requests();
        // Exactly one new request counts. With before = 2, a list of 3 gives its last entry, while
        // 4 gives an empty array, so an upload that posts twice fails the caller's comparison.
        return requests.size() == before + 1 ? requests.last() : QByteArray();
    }

    // The message inside the form field, after the server's one decoding.
    static QString message(const QByteArray &request)
    {
        const QByteArray field = LocalHttpServer::body(request);
        if (!field.startsWith("xmlData="))
            return QString();
        // The prefix "xmlData=" is 8 bytes long. Only percent sequences are decoded, and only
        // once: "a%2520b" comes out as "a%20b". A "+" would stay a "+".
        return QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(8)));
    }

private slots:
    // A failed step here keeps all the tests from running. The order matters: the certificates
    // must exist before the CA file is registered and before the TLS server is given its
    // certificate and key.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LocalHttpServer::Certificates certificates;
        QVERIFY(LocalHttpServer::makeCertificates(m_dir.filePath("certs"), &certificates));
        QVERIFY(LocalHttpServer::trustCertificates(certificates.pem("ca")));
        QVERIFY(m_http.start(80));
        QVERIFY(m_https.start(443, certificates.pem("server"), certificates.key("server")));
        // The answer for paths without one of their own. A default Response has status 200, which
        // statusMessage() relies on; tests that need another answer register it under a separate
        // path.
        m_http.setResponse("*", LocalHttpServer::Response());
        m_https.setResponse("*", LocalHttpServer::Response());
        m_logger = std::make_unique<Logger>(m_dir.filePath("test.log"));
    }

    // The server receives the status message byte for byte, on the standard
    // port of the scheme, at the script's path without the query.
    void statusMessage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("host");

        // The address names port 8080 but the server listens on 80, so the request arrives only if
        // the port is dropped. The Host header then carries no port either.
        QTest::newRow("http, port and query dropped")
            << "http://127.0.0.1:8080/upload/post.php?x=1" << false << QByteArray("POST /upload/post.php HTTP/1.1")
            << QByteArray("127.0.0.1");
        QTest::newRow("https on 443")
            << "https://localhost:8443/upload/post.php?x=1" << true << QByteArray("POST /upload/post.php HTTP/1.1")
            << QByteArray("localhost");
    }

    void statusMessage()
    {
        QFETCH(QString, address);
        QFETCH(bool, tls);
        LocalHttpServer &server = tls ? m_https : m_http;
        // Must be read before the upload starts, or the new request could already be counted.
        const int before = int(server.requests().size());

        RemoteUpload upload(nullptr, nullptr);
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 1000, address);
        const QByteArray request = awaitRequest(upload, server, before);

        // Decoded, this is the ClientApi element with cid, key, session and sid in that order
        // around a SessionUpdate of status 1000. Spaces travel as %20, and quotes, slashes and
        // angle brackets are encoded too.
        const QByteArray expectedBody = "xmlData=%3CClientApi%20cid%3D%22c1%22%20key%3D%22key%22%20session%3D%22s1%22"
                                        "%20sid%3D%22sid%22%3E%3CSessionUpdate%20status%3D%221000%22%2F%3E"
                                        "%3C%2FClientApi%3E";
        QCOMPARE(LocalHttpServer::body(request), expectedBody);
        QTEST(request.left(request.indexOf("\r\n")), "requestLine");
        QTEST(LocalHttpServer::header(request, "Host"), "host");
        QCOMPARE(LocalHttpServer::header(request, "Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The length counts the encoded bytes, not the characters of the message.
        QCOMPARE(LocalHttpServer::header(request, "Content-Length"), QByteArray::number(expectedBody.size()));
        QCOMPARE(upload.getStatusCode(), 200);
    }

    void logMessage_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QByteArray>("encodedComment");

        // The first pass turns "a b" into "a%20b", the second encodes the percent sign itself and
        // gives "a%2520b".
        QTest::newRow("comment encoded twice") << "a b" << QByteArray("a%2520b");
        QTest::newRow("empty comment") << "" << QByteArray("");
        // In UTF-8 the é is the two bytes C3 A9, so it becomes %C3%A9 and then %25C3%25A9. The &
        // and < go the same way, through %26 and %3C.
        QTest::newRow("non-ASCII comment") << QString::fromUtf8("é&<") << QByteArray("%25C3%25A9%2526%253C");
    }

    void logMessage()
    {
        QFETCH(QString, comment);
        QFETCH(QByteArray, encodedComment);
        // A log of its own, so that the uploaded text holds just the two lines written below after
        // the version line.
        Logger source(m_dir.filePath("source.log"));
        source.log("first line & <more>");
        source.log(QString::fromUtf8("zweite Zeile: ü"));
        const int before = int(m_http.requests().size());

        RemoteUpload upload(nullptr, nullptr);
        upload.uploadLog(&source, "user", "password", "Smith & <Sons>", "key", "c1", "s1", comment,
                         "http://127.0.0.1/upload/post.php");
        const QByteArray request = awaitRequest(upload, m_http, before);

        // Encoded twice: after the server's decoding the elements still hold
        // percent-encoded UTF-8.
        QVERIFY(LocalHttpServer::body(request).contains("%3CCm%3E" + encodedComment + "%3C%2FCm%3E"));
        // The text as it stands after one decoding. The two replacements come last and touch only
        // spaces and line breaks, so the sequences already written out, such as %26, stay as they
        // are. No line break follows the last line.
        const QString logText = QString::fromUtf8("I am Brightharbour version 5.0.152.\n"
                                                  "first line %26 %3Cmore%3E\n"
                                                  "zweite Zeile%3A %C3%BC")
                                    .replace(" ", "%20")
                                    .replace("\n", "%0A");
        // Two kinds of protection meet here: the sid attribute is XML-escaped, while the comment
        // and the log are percent-encoded inside their elements.
        QCOMPARE(message(request),
                 "<ClientApi cid=\"c1\" key=\"key\" session=\"s1\" sid=\"Smith &amp; &lt;Sons&gt;\"><Log><Cm>"
                     + QString::fromLatin1(QByteArray::fromPercentEncoding(encodedComment)) + "</Cm><Rw>" + logText
                     + "</Rw></Log></ClientApi>");
    }

    void initialData_data()
    {
        QTest::addColumn<bool>("inventory");
        QTest::addColumn<bool>("withSessionUpdate");

        QTest::newRow("adapters, with status 1") << true << true;
        QTest::newRow("no adapter inventory, no status") << false << false;
    }

    void initialData()
    {
        QFETCH(bool, inventory);
        QFETCH(bool, withSessionUpdate);

        QTemporaryDir root;
        // A small system tree for HardwareConfig, which takes its root as a parameter. The values
        // contain &, < and quotes to show that they are escaped in the message.
        const QMap<QString, QByteArray> files{
            {"/sys/class/dmi/id/sys_vendor", "A&B <Labs>\n"},
            {"/sys/class/dmi/id/product_name", "Model \"X\"\n"},
            {"/proc/cpuinfo", "model name : CPU & Co\n"},
            {"/proc/meminfo", "MemTotal:        2048 kB\n"},
            {"/etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n"}};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QDir().mkpath(QFileInfo(root.path() + it.key()).path());
            // The file is closed at the end of each round, so its content is on disk before
            // gather() reads it.
            QFile file(root.path() + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        StandInCommands commands;
        commands.addPrinting("uname", "x86_64\n");
        // The logical name eth7 matches the device chosen below, and this entry's serial is the
        // address expected in NId.
        commands.addPrinting("lshw", "  *-network\n"
                                     "       description: Ethernet interface\n"
                                     "       product: Fast & <Cheap>\n"
                                     "       vendor: Intel Corporation\n"
                                     "       logical name: eth7\n"
                                     "       serial: 00:1b:77:0a:0b:0c\n"
                                     "       configuration: driver=e1000e driverversion=1.0\n");
        HardwareConfig hardware(m_logger.get(), root.path());
        // Without gather() the hardware values stay empty, which is what the second row expects.
        if (inventory)
            hardware.gather();
        Configuration configuration(m_logger.get());
        // The row's flag makes the name differ, "upload1" and then "upload0", so the two rows do
        // not add the same device twice.
        configuration.setDevicePath(NmDouble::addEthernetDevice("upload" + QString::number(inventory), "eth7", 100));

        const int before = int(m_http.requests().size());
        Logger logger(m_dir.filePath("initial.log"));
        RemoteUpload upload(nullptr, &logger);
        upload.sendInitialData("user", "password", "Smith & <Sons>", "key", "c\"1", "s1", withSessionUpdate,
                               &configuration, &hardware, "http://127.0.0.1/upload/post.php");
        const QByteArray request = awaitRequest(upload, m_http, before);

        QString expected = "<ClientApi cid=\"c&quot;1\" key=\"key\" session=\"s1\" sid=\"Smith &amp; &lt;Sons&gt;\">"
                           "<Session><NId>";
        if (inventory) {
            // The getter returns the raw text and the message holds the escaped form. The adapter
            // XML is different: it is already escaped and goes in unchanged, since a second pass
            // would turn &amp; into &amp;amp;.
            QCOMPARE(hardware.getManufacturer(), QString("A&B <Labs>"));
            QVERIFY(hardware.getNicXml().contains("<Dc>Fast &amp; &lt;Cheap&gt;</Dc>"));
            expected += "00:1b:77:0a:0b:0c</NId>" + hardware.getOsXml()
                        + "<Hdw><Dm>0</Dm><Mf>A&amp;B &lt;Labs&gt;</Mf><Md>Model &quot;X&quot;</Md>"
                          "<Cp>CPU &amp; Co</Cp><Rm>2048</Rm>"
                        + hardware.getNicXml() + "</Hdw>";
        } else {
            // Elements without a value are still sent, empty, and Dm is 0 in both rows.
            expected += "</NId>" + hardware.getOsXml() + "<Hdw><Dm>0</Dm><Mf></Mf><Md></Md><Cp></Cp><Rm></Rm></Hdw>";
        }
        if (withSessionUpdate)
            expected += "<SessionUpdate status=\"1\"/>";
        expected += "</Session></ClientApi>";
        QCOMPARE(message(request), expected);
        // After the field name only unreserved characters and percent sequences may appear. A bare
        // &, = or + would be read as form syntax by a server.
        QVERIFY(QRegularExpression("^xmlData=[A-Za-z0-9%._~-]*$")
                    .match(QString::fromLatin1(LocalHttpServer::body(request)))
                    .hasMatch());
        QVERIFY(logger.getLines().contains("Sending initial data to : http://127.0.0.1/upload/post.php"));
        QVERIFY(logger.getLines().contains("HTTP transaction complete.  Result : 200"));
    }

    // The user name takes the place of the key only when both halves match: the user begins with
    // "Enrollment-" and the password with the token prefix. The second and third rows each spoil
    // one half by its case alone and get the ordinary key.
    void keyRule_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");

        const QString token = RemoteUpload::AuthorizationTokenPrefix + "9f8e";
        QTest::newRow("enrollment user with a token") << "Enrollment-42" << token << "Enrollment-42";
        QTest::newRow("token prefix in lower case") << "Enrollment-42" << token.toLower() << "key";
        QTest::newRow("user name in lower case") << "enrollment-42" << token << "key";
        QTest::newRow("ordinary login") << "alice" << "secret" << "key";
        QTest::newRow("token user is escaped") << "Enrollment-<x>" << token << "Enrollment-&lt;x&gt;";
    }

    void keyRule()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, key);
        const QString tag = RemoteUpload::makeClientApiTag(user, password, "sid", "key", "c1", "s1");
        QCOMPARE(tag, "<ClientApi cid=\"c1\" key=\"" + key + "\" session=\"s1\" sid=\"sid\">");
        // The password must not leave the machine inside the tag.
        QVERIFY(!tag.contains(password) || password == key);
    }

    // No response at all is status 0; redirects are not followed.
    void failedExchanges_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");

        QTest::newRow("nothing listens") << "http://127.0.0.2/upload/post.php" << 0;
        QTest::newRow("empty address") << "" << 0;
        // Following the redirect would lead to /upload/post.php, which answers 200, so a status of
        // 302 shows that it was not followed.
        QTest::newRow("redirect") << "http://127.0.0.1/moved" << 302;
    }

    void failedExchanges()
    {
        QFETCH(QString, address);
        m_http.setResponse("/moved", {302, "", {{"Location", "/upload/post.php"}}, "", false});
        RemoteUpload upload(nullptr, nullptr);
        QSignalSpy finished(&upload, &RemoteUpload::finished);
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 99100, address);
        // wait() counts only a signal emitted while it is waiting. Even an empty address must
        // therefore be reported from the event loop, not from inside sendStatus().
        QVERIFY(finished.wait(10000));
        QTEST(upload.getStatusCode(), "status");
        // Leaves time for a second finished() to turn up, which the count below would catch.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // A server that stays silent or trickles its answer ends at the deadline,
    // one that answers too much as soon as it is known to: each reports once,
    // as no response at all.
    void unanswered_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::newRow("silent") << LocalHttpServer::Response::silence();
        QTest::newRow("trickling") << LocalHttpServer::Response::trickle(300, QByteArray(200, 'a'));
        // 64 MiB is sixteen times the limit of 4194304 bytes.
        QTest::newRow("huge") << LocalHttpServer::Response::huge(64 * 1024 * 1024);
    }

    void unanswered()
    {
        QFETCH(LocalHttpServer::Response, response);
        m_http.setResponse("/slow", response);
        Logger logger(m_dir.filePath("unanswered.log"));
        // The deadline is cut to 800 milliseconds, so the silent and trickling rows end well
        // inside the 10 second wait below.
        RemoteUpload upload(nullptr, &logger, 800);
        QSignalSpy finished(&upload, &RemoteUpload::finished);
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 99100, "http://127.0.0.1/slow");
        // The upload counts as running as soon as sendStatus() returns, before the event loop has
        // turned.
        QVERIFY(upload.isRunning());
        QVERIFY(finished.wait(10000));
        QCOMPARE(upload.getStatusCode(), 0);
        QVERIFY(!upload.isRunning());
        QVERIFY(logger.getLines().contains("HTTP transaction complete.  Result : 0"));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // Nobody reads an upload's answer, and none is held: one ended by closing
    // far past the limit ends as no response, the process's memory grown by
    // little, even while the thread is busy elsewhere for half a second.
    void answerWithoutLengthBoundedInMemory_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::newRow("ended by closing") << QByteArray("close");
        QTest::newRow("chunked") << QByteArray("chunked");
    }

    void answerWithoutLengthBoundedInMemory()
    {
        QFETCH(QByteArray, framing);
        // 1 << 30 bytes is 1 GiB, large enough that holding even a small part of the answer would
        // show in the memory measured below.
        m_http.setResponse("/endless", LocalHttpServer::Response::huge(Q_INT64_C(1) << 30, framing));
        Logger logger(m_dir.filePath("endless.log"));
        RemoteUpload upload(nullptr, &logger);
        QSignalSpy finished(&upload, &RemoteUpload::finished);
        // Taken before the upload starts, so that growth is measured from the state without it.
        const PeakMemory peak;
        QVERIFY(peak.isValid());
        // Lives until the end of the test and keeps the thread from reading for a while, so data
        // that piles up unread would count towards the growth as well.
        const BusyReader slowReader(500);
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 99100, "http://127.0.0.1/endless");
        QVERIFY(finished.wait(30000));
        QCOMPARE(upload.getStatusCode(), 0);
        QVERIFY(logger.getLines().contains("The answer is larger than 4194304 bytes; the upload is abandoned."));
        // 32 * 1024 KiB is 32 MiB: eight times the 4 MiB limit, leaving room for buffers, yet a
        // thirty-second of what the server offers.
        QVERIFY2(peak.growthKiB() < 32 * 1024, qPrintable(QString::number(peak.growthKiB()) + " KiB"));
    }

    // A new message drops the one still running, which never reports.
    void newMessageAbandonsTheOld()
    {
        m_http.setResponse("/silent", LocalHttpServer::Response::silence());
        RemoteUpload upload(nullptr, nullptr);
        QSignalSpy finished(&upload, &RemoteUpload::finished);
        const int before = int(m_http.requests().size());
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 1000, "http://127.0.0.1/silent");
        // Waits until the first message has reached the server, so the second one really
        // interrupts an exchange under way.
        QVERIFY(m_http.waitForRequests(before + 1));
        upload.sendStatus("user", "password", "sid", "key", "c1", "s1", 20000, "http://127.0.0.1/upload/post.php");
        QVERIFY(finished.wait(10000));
        // The 200 can only belong to the second message, as the first path never answers. The
        // count below then shows that the dropped one stayed quiet.
        QCOMPARE(upload.getStatusCode(), 200);
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }
};

// The tests need an event loop but no display, so a core application is enough. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRemoteUpload)
#include "tst_remoteupload.moc"
