// The configuration and authentication pages against a real NetworkManager
// and a real 802.1X authenticator (with-real-nm --dot1x), the test running in
// the client's namespace so that the wizard sees the interface's address.
// The validation and enrollment server listens on port 80 of the peer
// (192.0.2.1). The successful run walks the whole wizard from page 0 on a
// signed configuration next to the program; the others start at the
// configuration page with stand-ins before and after it.
#include "RoadWindow.h"
#include "WizardDriver.h"

#include "support/ConfigSigner.h"
#include "support/FixtureConfigs.h"
#include "support/LocalHttpServer.h"
#include "support/RealNmDevice.h"
#include "support/StandInCommands.h"
#include "support/TemporaryHome.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using RealNmDevice::env;
using RealNmDevice::hostapdEvents;

class TestMainRoadRealNm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The wizard keeps the network's certificates under the home: a home of
    // the test's own leaves the real one alone.
    TemporaryHome m_home;
    LocalHttpServer m_server;
    StandInCommands m_commands;
    int m_runs = 0;

    // The fixture's wired PEAP network with the harness's CA, its validation
    // page and enrollment server at the peer, and the given options.
    QByteArray document(const QByteArray &validationUrl, const QByteArray &timeout)
    {
        QByteArray xml = FixtureConfigs::trustingCa(QStringLiteral("wired-peap"), env("BH_REALNM_CA_CERT"));
        if (xml.isEmpty())
            return QByteArray();
        xml.replace("http://portal.example.edu/connected.html", validationUrl);
        xml.replace("<server_address>https://enroll.example.edu</server_address>",
                    "<server_address>http://192.0.2.1/upload/post.php</server_address>");
        xml.replace("<option id=\"334\">20</option>", "<option id=\"334\">" + timeout + "</option>");
        return xml;
    }

    // The network as page 0 reads it: for any system with a wired adapter,
    // signed, beside the program.
    bool writeSignedConfiguration()
    {
        QString xml = QString::fromUtf8(document("http://192.0.2.1/connected.html", "20"));
        xml.remove(QRegularExpression(QStringLiteral("\\s*<condition key=\"(OS|VERSION)\"[^>]*>[^<]*</condition>")));
        return !xml.isEmpty() && FixtureConfigs::writeBesideProgram(signConfiguration(xml));
    }

    bool startRoad(RoadWindow &window, const QByteArray &validationUrl, const QString &password,
                   const QByteArray &timeout = "20")
    {
        ++m_runs;
        if (!window.start(m_dir.filePath(QStringLiteral("network_config%1.xml").arg(m_runs)),
                          document(validationUrl, timeout), env("BH_REALNM_DEVICE_PATH"), QStringLiteral("1"),
                          QStringLiteral("22.04")))
            return false;
        window.configuration()->setUserName(env("BH_REALNM_EAP_USER"));
        window.configuration()->setPassword(password);
        window.goTo(5);
        return true;
    }

    QString logPath() { return m_dir.filePath(QStringLiteral("road%1.log").arg(m_runs + 1)); }

    static QString log(RoadWindow &window) { return window.logger()->getLines().join(QLatin1Char('\n')); }

    // The real window from page 0 on, driven as a user would: its log and the
    // driver's screenshots are named after the walk, and report() tells both
    // when a step fails.
    struct Walk
    {
        explicit Walk(const QString &name)
            : logFile(name + QStringLiteral(".log"))
            , window(logFile)
            , driver(&window, name)
        {
            window.show();
            window.setStartPage();
        }

        QString report() const
        {
            return driver.report().join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(readFile(logFile));
        }

        QString logFile;
        MainWindow window;
        WizardDriver driver;
    };

    // Waits for the page and panel (any panel for -1). The roads that call
    // it have the right password: the failure panel ends the wait at once,
    // and the test with it.
    static bool waitWithoutFailure(RoadWindow &window, int pageId, int panel, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const int shown = window.form()->processStack->currentIndex();
            if (window.currentPageId() == pageId && (panel < 0 || shown == panel))
                return true;
            if (window.currentPageId() == 6 && shown == 11)
                return false;
            QTest::qWait(100);
        }
        return false;
    }

    // Status messages the enrollment server received with that status, read
    // from the posted form field.
    int statusUploads(int status)
    {
        const QByteArray wanted = "<SessionUpdate status=\"" + QByteArray::number(status) + "\"/>";
        int uploads = 0;
        for (const QByteArray &request : m_server.requests()) {
            const QByteArray field = LocalHttpServer::body(request);
            const QByteArray message = QByteArray::fromPercentEncoding(QByteArray(field).replace('+', ' '));
            uploads += request.startsWith("POST /upload/post.php") && message.contains(wanted) ? 1 : 0;
        }
        return uploads;
    }

private slots:
    void initTestCase()
    {
        if (env("BH_REALNM_DOT1X") != QLatin1String("1"))
            QSKIP("needs with-real-nm --dot1x");
        QVERIFY(m_home.isValid());
        m_commands.addPrinting(QStringLiteral("xdg-open"), QByteArray());
        m_commands.addPrinting(QStringLiteral("firefox"), QByteArray());
        m_server.setNetworkNamespace(env("BH_REALNM_PEER_NETNS"), env("BH_REALNM_PEER_ADDRESS"));
        QVERIFY(m_server.start(80));
        m_server.setResponse(QStringLiteral("/connected.html"),
                             {200, QByteArray(), {}, "<h1>Example University Network</h1>", false});
        m_server.setResponse(QStringLiteral("/other.html"), {200, QByteArray(), {}, "<h1>Somewhere else</h1>", false});
        m_server.setResponse(QStringLiteral("*"), {200, QByteArray(), {}, "ok", false});
    }

    // From page 0 to the connected page as a user would: the authenticator
    // accepts, the peer's DHCP address shows, and the enrollment server hears
    // the credentials page's status and the success.
    void success()
    {
        const int successes = hostapdEvents("CTRL-EVENT-EAP-SUCCESS");
        QVERIFY(writeSignedConfiguration());
        // Before enrolling, the machine reaches the enrollment server by an
        // address of its own outside the DHCP range (NetworkManager drops it
        // when it activates the new connection); the DHCP address is the one
        // the connected page must show.
        const QString iface = env("BH_REALNM_IFACE");
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("add"),
                                                          QStringLiteral("192.0.2.250/24"), QStringLiteral("dev"), iface}),
                 0);
        Walk walk(m_dir.filePath(QStringLiteral("walk")));
        MainWindow &window = walk.window;
        QVERIFY2(walk.driver.walkConfigurationLoad(30000), qPrintable(walk.report()));
        QVERIFY2(walk.driver.walkToCredentials(), qPrintable(walk.report()));
        auto *user = window.findChild<QLineEdit *>(QStringLiteral("welcomeGetUsername"));
        auto *password = window.findChild<QLineEdit *>(QStringLiteral("welcomeGetPassword"));
        QVERIFY(user && password);
        user->setText(env("BH_REALNM_EAP_USER"));
        password->setText(env("BH_REALNM_EAP_PASSWORD"));
        QVERIFY2(walk.driver.walkToConnected(40000), qPrintable(walk.report()));

        QVERIFY(hostapdEvents("CTRL-EVENT-EAP-SUCCESS") > successes);
        auto *address = window.findChild<QLabel *>(QStringLiteral("ip_addr_state"));
        QVERIFY(address);
        QVERIFY2(QRegularExpression(QStringLiteral("^Your IP address is 192\\.0\\.2\\.1\\d\\d\\.$"))
                     .match(address->text())
                     .hasMatch(),
                 qPrintable(address->text()));
        QVERIFY2(QTest::qWaitFor([&] { return statusUploads(20000) > 0; }, 10000), qPrintable(walk.report()));
        QVERIFY2(statusUploads(1000) == 1, qPrintable(walk.report()));
    }

    // The demo's sample configuration (scripts/demo-config), typed into as a
    // demo user would: the account name without its realm, completed when
    // the field is left, is the authenticator's user, and the road ends
    // connected.
    void demoTakesATypedName()
    {
        const QString account = env("BH_REALNM_EAP_USER");
        const QString typed = account.section(QLatin1Char('@'), 0, 0);
        QVERIFY2(account == typed + QStringLiteral("@example.edu"), qPrintable(account));
        const int successes = hostapdEvents("CTRL-EVENT-EAP-SUCCESS");
        QProcess writer;
        writer.setProcessChannelMode(QProcess::MergedChannels);
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(BH_DEMO_CONFIG),
                      QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/wired-peap/network_config.xml"),
                      FixtureConfigs::besideProgram(), QStringLiteral(BH_SIGN_CONFIG)});
        QVERIFY(writer.waitForFinished(30000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAll().constData());
        // As the demo does: an address of its own outside the DHCP range for
        // the enrollment server before the connection is made.
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("replace"),
                                                 QStringLiteral("192.0.2.250/24"), QStringLiteral("dev"),
                                                 env("BH_REALNM_IFACE")}),
                 0);

        Walk walk(m_dir.filePath(QStringLiteral("demo-walk")));
        MainWindow &window = walk.window;
        QVERIFY2(walk.driver.walkConfigurationLoad(30000), qPrintable(walk.report()));
        QVERIFY2(walk.driver.walkToCredentials(), qPrintable(walk.report()));
        // The window has the keyboard again after the boxes on the way (the
        // root warning).
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *user = window.findChild<QLineEdit *>(QStringLiteral("welcomeGetUsername"));
        auto *password = window.findChild<QLineEdit *>(QStringLiteral("welcomeGetPassword"));
        QVERIFY(user && password);
        const auto type = [](QLineEdit *field, const QString &text) {
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, text);
        };
        type(user, typed);
        type(password, env("BH_REALNM_EAP_PASSWORD"));
        QCOMPARE(user->text(), account);
        QVERIFY2(walk.driver.walkToConnected(40000), qPrintable(walk.report()));
        QVERIFY(hostapdEvents("CTRL-EVENT-EAP-SUCCESS") > successes);
    }

    // A validation page without the pattern: the failure panel with the
    // configured text; no status upload, since the server did answer.
    void validationNotMatching()
    {
        const int uploads = statusUploads(99100);
        RoadWindow window(logPath());
        QVERIFY(startRoad(window, "http://192.0.2.1/other.html", env("BH_REALNM_EAP_PASSWORD")));
        QVERIFY2(waitWithoutFailure(window, 6, 12, 40000), qPrintable(log(window)));
        QCOMPARE(window.form()->connectivity_check_failed->text(),
                 QStringLiteral("The campus network could not be reached."));
        QTest::qWait(500);
        QCOMPARE(statusUploads(99100), uploads);
    }

    // Nothing listens where the validation page should be: the enrollment
    // server hears 99100, and Skip ends on the connected page with the warning.
    void validationServerDownThenSkip()
    {
        const int uploads = statusUploads(99100);
        RoadWindow window(logPath());
        QVERIFY(startRoad(window, "http://192.0.2.1:81/connected.html", env("BH_REALNM_EAP_PASSWORD")));
        QVERIFY2(waitWithoutFailure(window, 6, 12, 40000), qPrintable(log(window)));
        QVERIFY(QTest::qWaitFor([&] { return statusUploads(99100) > uploads; }, 10000));
        QTest::mouseClick(window.form()->skip_button, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 8);
        QCOMPARE(window.configuration()->m_connectedWarning,
                 QStringLiteral("You are connected, but connection validation checks failed."));
    }

    // The authenticator refuses the password: the supplicant's report shows
    // the authentication failure at once, long before NetworkManager's own
    // verdict (its 25 s authentication time-out) or the stage time-out, and
    // the refused attempt is ended. Change Credentials and the right
    // password connect without a further click: the new page waits until the
    // authenticator takes a new attempt, saying so, then activates once.
    // Retry while it waits hands on what is left of the wait.
    void wrongPasswordThenCorrected_data()
    {
        QTest::addColumn<bool>("retryWhileWaiting");
        QTest::newRow("change") << false;
        QTest::newRow("change, then Retry while waiting") << true;
    }

    void wrongPasswordThenCorrected()
    {
        QFETCH(bool, retryWhileWaiting);
        const QString nmLog = env("BH_REALNM_NM_LOG");
        const auto supplicantFailures = [] {
            return readFile(env("BH_REALNM_SUPPLICANT_LOG")).count("CTRL-EVENT-EAP-FAILURE");
        };
        const qsizetype failures = supplicantFailures();
        RoadWindow window(logPath());
        QVERIFY(startRoad(window, "http://192.0.2.1/connected.html", QStringLiteral("wrong-password")));
        QVERIFY2(QTest::qWaitFor([&] { return window.currentPageId() == 6; }, 30000), qPrintable(log(window)));
        QVERIFY2(QTest::qWaitFor([&] { return supplicantFailures() > failures; }, 20000), qPrintable(log(window)));
        QVERIFY2(QTest::qWaitFor([&] { return window.form()->processStack->currentIndex() == 11; }, 5000),
                 qPrintable(log(window)));
        const QString shown = log(window);
        QVERIFY2(shown.contains(QStringLiteral("The supplicant reports the 802.1X authentication of %1 failed.")
                                    .arg(env("BH_REALNM_IFACE"))),
                 qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("NetworkManager failed the activation")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("Timeout timer fired.")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Ending the attempt.  Deactivating : ")), qPrintable(shown));
        QCOMPARE(window.form()->failure_label->text(),
                 QStringLiteral("Authentication failed.  Please check your user name and password."));
        QCOMPARE(window.pagesAfterStart().count(6), 1);

        emit window.form()->change_upw_link->linkActivated(QString());
        QCOMPARE(window.currentPageId(), 4);
        QVERIFY(window.configuration()->getUpdateCredentialsOnly());
        const qint64 nmLogStart = readFile(nmLog).size();
        window.configuration()->setPassword(env("BH_REALNM_EAP_PASSWORD"));
        window.standIn()->finish(5);
        QVERIFY2(QTest::qWaitFor([&] { return window.currentPageId() == 6; }, 30000), qPrintable(log(window)));
        const QRegularExpression waitLine(
            QStringLiteral("Waiting \\d+ ms for the network to accept a new attempt after the refused credentials"));
        QVERIFY2(window.logger()->getLines().filter(waitLine).size() == 1, qPrintable(log(window)));
        if (retryWhileWaiting) {
            emit window.form()->retrylabel->linkActivated(QString());
            QVERIFY2(window.logger()->getLines().filter(waitLine).size() == 2, qPrintable(log(window)));
        }
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Waiting for the network to accept a new attempt…"));
        QVERIFY2(waitWithoutFailure(window, 8, -1, 40000), qPrintable(log(window)));
        QVERIFY(log(window).contains(QStringLiteral("Updating credentials.. Checks skipped..")));
        QVERIFY(!window.configuration()->getUpdateCredentialsOnly());
        const QByteArray afterChange = readFile(nmLog).mid(nmLogStart);
        QVERIFY2(afterChange.count("Activation: starting connection") == 1, afterChange.constData());
    }
};

QTEST_MAIN(TestMainRoadRealNm)
#include "tst_mainroad_realnm.moc"
