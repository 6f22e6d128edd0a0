// The authentication page in the main window, against the NetworkManager
// double: the device's states are driven by the test, the device's interface
// is "lo" (address 127.0.0.1) or one that does not exist (no address), the
// supplicant double reports 802.1X refusals, and a local web server answers
// the validation and takes the status upload. Every other page is a stand-in.
#include "RoadWindow.h"
#include "ShownText.h"

#include "networkmanager/NetworkManager.h"
#include "support/LocalHttpServer.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NmDouble.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"

#include <QApplication>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using Service = NmDouble::Service;

const char InterfaceGoneChild[] = "--interface-gone-child";

struct Network
{
    QByteArray attributes = "completion_behavior=\"1\"";
    QByteArray body;
    QByteArray showPreCreds = "1";
    QByteArray options;
};

QByteArray document(const Network &network, const QByteArray &server = QByteArray())
{
    return "<?xml version=\"1.0\"?><contents><content><network><name>N</name><licensee>LIC-1</licensee>"
           "<server_address>"
           + server + "</server_address><network_items><network_item " + network.attributes
           + "><name>Net</name>" + network.body + "<profiles><profile show_pre_creds=\"" + network.showPreCreds
           + "\"><name>P</name><sections><section id=\"1\"><setting id=\"40043\"><additional_value>Campus"
             "</additional_value></setting></section></sections></profile></profiles></network_item>"
             "</network_items><options>"
           + network.options + "</options></network></content><checksum>0</checksum></contents>";
}

// How many activation requests NetworkManager has been sent since its calls
// were last cleared.
qsizetype activationRequests()
{
    return NmDouble::calls(Service::Manager, QStringLiteral("ActivateConnection")).size();
}

// A device of the running generation with a saved connection ("Campus",
// the one the profile asks for, unless told otherwise) that the session
// names as the one to activate.
QString addDeviceWithConnection(RoadWindow &window, const QString &name, const QString &interfaceName,
                                const QString &connectionId = QStringLiteral("Campus"))
{
    const bool older = NmDouble::isOlderGeneration();
    const QString device = NmDouble::addEthernetDevice(name, interfaceName, older ? 3 : 30);
    NmDouble::SettingsMap settings;
    settings["connection"] = {{"id", connectionId}, {"type", "802-3-ethernet"}, {"uuid", name + "-uuid"}};
    const QString connection = NmDouble::addSavedConnection(older ? Service::UserSettings : Service::Manager, settings);
    window.configuration()->setNewConnectionPath(connection);
    window.configuration()->setConnectionUuid(name + QStringLiteral("-uuid"));
    window.configuration()->setDevicePath(device);
    return device;
}

int panel(RoadWindow &window)
{
    return window.form()->processStack->currentIndex();
}

} // namespace

Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestAuthenticatePage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_runs = 0;

    QString logPath() { return m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)); }
    QString configPath() { return m_dir.filePath(QStringLiteral("network_config%1.xml").arg(m_runs)); }
    QString deviceName() { return QStringLiteral("eth%1").arg(m_runs); }
    // The supplicant's name for the run's 802.1X adapter.
    QString adapterName() { return QStringLiteral("sup%1").arg(m_runs); }

    // The window for a wired 802.1X page with a device, its saved connection
    // and the supplicant's interface object for the device (adapter); the
    // device, or nothing when the window did not start.
    QString startDot1x(RoadWindow &window, const Network &network, QString *adapter)
    {
        if (!window.start(configPath(), document(network), QString(), QStringLiteral("1")))
            return QString();
        const QString device = addDeviceWithConnection(window, deviceName(), adapterName());
        window.configuration()->setUsesDot1x(true);
        *adapter = NmDouble::addSupplicantInterface(adapterName());
        return device;
    }

    // The page's request accepted and the device configuring, where the
    // wired port authenticates.
    static bool followAcceptedAttempt(RoadWindow &window, const QString &device)
    {
        NmDouble::clearCalls(Service::Manager);
        window.goTo(6);
        if (!QTest::qWaitFor(
                [&] { return !logged(window, QStringLiteral("Request to start connection was a success.")).isEmpty(); },
                20000))
            return false;
        NmDouble::setDeviceState(device, 40);
        NmDouble::setDeviceState(device, 50);
        return true;
    }

    static QStringList logged(RoadWindow &window, const QString &text)
    {
        return window.logger()->getLines().filter(text);
    }

    static QString logText(RoadWindow &window) { return window.logger()->getLines().join(QLatin1Char('\n')); }

    // The holds the window's pages waited, in milliseconds, in order.
    static QList<int> waitsLogged(RoadWindow &window)
    {
        static const QRegularExpression line(
            QStringLiteral("Waiting (\\d+) ms for the network to accept a new attempt after the refused credentials\\."));
        QList<int> waits;
        for (const QString &text : window.logger()->getLines()) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                waits.append(match.captured(1).toInt());
        }
        return waits;
    }

    // The window for a wired 802.1X page whose stage time-out ("334" at 1) is
    // a second and a half, with a device and its saved connection; false
    // when the window did not start.
    bool startWithShortStages(RoadWindow &window)
    {
        Network network;
        network.options = "<option id=\"334\">1</option>";
        if (!window.start(configPath(), document(network), QString(), QStringLiteral("1")))
            return false;
        addDeviceWithConnection(window, deviceName(), QStringLiteral("nosuch0"));
        return true;
    }

    // A wired device that the page activates, authenticates and that ends
    // with an address (on "lo").
    static void driveToAddress(const QString &device)
    {
        NmDouble::setDeviceState(device, 50);
        NmDouble::setDeviceState(device, 70);
        NmDouble::setDeviceState(device, 100);
    }

private slots:
    // The older generation's registration runs only its own case.
    void init()
    {
        if (NmDouble::isOlderGeneration() && qstrcmp(QTest::currentTestFunction(), "interfaceGoneOnTheOlderGeneration"))
            QSKIP("Run on the newer generation.");
    }

    // A failed row leaves no refusal or delay behind for the next one.
    void cleanup() { NmDouble::clearFailures(Service::Manager); }

    // From the address on: the validation request and what its answer leads to.
    void validation_data()
    {
        QTest::addColumn<QString>("validationUrl"); // "SERVER" is the local server's /check
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("grep");
        QTest::addColumn<int>("uploadFlags");
        QTest::addColumn<bool>("connected");  // else the validation-failed panel
        QTest::addColumn<bool>("uploaded");

        QTest::newRow("no validation URL") << "" << 200 << QByteArray() << 4 << true << false;
        QTest::newRow("http:// alone") << "http://" << 200 << QByteArray() << 4 << true << false;
        QTest::newRow("200, no pattern") << "SERVER" << 200 << QByteArray() << 4 << true << false;
        QTest::newRow("200, pattern found") << "SERVER" << 200 << QByteArray("Cam.us N") << 4 << true << false;
        QTest::newRow("200, pattern missing") << "SERVER" << 200 << QByteArray("Elsewhere") << 4 << false
                                              << false;
        QTest::newRow("200, invalid pattern") << "SERVER" << 200 << QByteArray("Camp[") << 4 << false << false;
        QTest::newRow("404, status messages on") << "SERVER" << 404 << QByteArray() << 4 << false << true;
        QTest::newRow("404, status messages off") << "SERVER" << 404 << QByteArray() << 3 << false << false;
    }

    void validation()
    {
        QFETCH(QString, validationUrl);
        QFETCH(int, status);
        QFETCH(QByteArray, grep);
        QFETCH(int, uploadFlags);
        QFETCH(bool, connected);
        QFETCH(bool, uploaded);

        // The status upload goes to port 80: the test runs in a network namespace of its own.
        LocalHttpServer server;
        QVERIFY(server.start(80));
        server.setResponse(QStringLiteral("/check"), {status, QByteArray(), {}, "Welcome to the Campus Network", false});
        server.setResponse(QStringLiteral("*"), {200, QByteArray(), {}, "ok", false});
        if (validationUrl == QLatin1String("SERVER"))
            validationUrl = server.url(QStringLiteral("/check"));

        Network network;
        network.attributes = "completion_behavior=\"1\" enable_remote_upload=\"" + QByteArray::number(uploadFlags)
                             + "\"";
        network.body = "<validation_url>" + validationUrl.toUtf8() + "</validation_url><validation_grep>" + grep
                       + "</validation_grep>";
        network.options = "<option id=\"405\">${USER_NAME} cannot reach the network.</option>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network, "http://127.0.0.1/upload/post.php"), QString(),
                             QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        window.goTo(6);
        QCOMPARE(window.form()->authentication_status->text(), QStringLiteral("Attempting the 802.1X authentication..."));
        driveToAddress(device);

        QVERIFY(QTest::qWaitFor([&] { return window.currentPageId() != 6 || panel(window) == 12; }, 10000));
        if (connected) {
            QCOMPARE(window.currentPageId(), 8);
        } else {
            QCOMPARE(window.currentPageId(), 6);
            QCOMPARE(window.form()->connectivity_check_failed->text(),
                     QStringLiteral("alice cannot reach the network."));
        }
        if (grep == "Camp[")
            QVERIFY(window.logger()->getLines().filter(QStringLiteral("Regex of 'Camp[' isn't valid.")).size() == 1);

        // The upload is not awaited by the page: give it time to arrive.
        if (uploaded)
            QVERIFY(server.waitForRequests(2));
        else
            QTest::qWait(200);
        int uploads = 0;
        for (const QByteArray &request : server.requests())
            uploads += request.startsWith("POST /upload/post.php") && request.contains("99100") ? 1 : 0;
        QCOMPARE(uploads, uploaded ? 1 : 0);
    }

    // Retry sends the request again; Skip leaves for the connected page with
    // the warning it shows.
    void retryThenSkip()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setResponse(QStringLiteral("/check"), {500, QByteArray(), {}, "", false});
        Network network;
        network.body = "<validation_url>" + server.url(QStringLiteral("/check")).toUtf8() + "</validation_url>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network), QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        window.goTo(6);
        driveToAddress(device);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 12; }, 10000));

        QTest::mouseClick(window.form()->validate_retry_button, Qt::LeftButton);
        QCOMPARE(panel(window), 7);
        // While it validates, the page makes the validate tab current in
        // styles of its own, whatever the window's colour scheme.
        const QString mismatch = stepTabsMismatch(
            window.form(), 3,
            "background : white; border-top-left-radius : 6px; border-bottom-left-radius : 6px; border-style : "
            "solid; border-width : 1px; border-color : gray; border-right-style : none",
            "background : rgb(113,122,140); color:white; border-top-left-radius : 6px; border-bottom-left-radius : "
            "6px; border-width : 1px; border-style : solid; border-color : white;");
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QVERIFY(server.waitForRequests(2));
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 12; }, 10000));

        QTest::mouseClick(window.form()->skip_button, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 8);
        QVERIFY(window.configuration()->m_validationSkipped);
        QCOMPARE(window.configuration()->m_connectedWarning,
                 QStringLiteral("You are connected, but connection validation checks failed."));
    }

    // A validation server that stays silent, trickles its answer or answers
    // too much fails the validation within the deadline, and reports 99100.
    // The user skips at once, as the panel shows: the report still reaches
    // the server.
    void unansweredValidation_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::newRow("silent") << LocalHttpServer::Response::silence();
        QTest::newRow("trickling") << LocalHttpServer::Response::trickle(300, QByteArray(200, 'a'));
        QTest::newRow("huge") << LocalHttpServer::Response::huge(64 * 1024 * 1024);
    }

    void unansweredValidation()
    {
        QFETCH(LocalHttpServer::Response, response);
        LocalHttpServer server;
        QVERIFY(server.start(80));
        server.setResponse(QStringLiteral("/check"), response);
        server.setResponse(QStringLiteral("*"), LocalHttpServer::Response::answer(200, "ok"));
        Network network;
        network.attributes = "completion_behavior=\"1\" enable_remote_upload=\"4\"";
        network.body = "<validation_url>" + server.url(QStringLiteral("/check")).toUtf8() + "</validation_url>";
        RoadWindow window(logPath());
        window.setRequestDeadline(800);
        QVERIFY(window.start(configPath(), document(network, "http://127.0.0.1/upload/post.php"), QString(),
                             QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        connect(window.form()->processStack, &QStackedWidget::currentChanged, &window, [&window](int index) {
            if (index == 12)
                QMetaObject::invokeMethod(window.form()->skip_button, &QPushButton::click, Qt::QueuedConnection);
        });
        window.goTo(6);
        driveToAddress(device);

        QVERIFY(QTest::qWaitFor([&] { return window.currentPageId() == 8; }, 10000));
        QVERIFY(window.configuration()->m_validationSkipped);
        // The connected page reports 20000 besides.
        const auto reported = [&server] {
            for (const QByteArray &request : server.requests()) {
                if (request.startsWith("POST /upload/post.php") && request.contains("%2299100%22"))
                    return true;
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(reported, 10000));
    }

    // Once the device has its address the profile's post-configuration script
    // runs, as written (its variables are the shell's, not ours); the
    // validation waits for it and follows whatever its exit status.
    void postConfigurationScript()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setResponse(QStringLiteral("/check"), LocalHttpServer::Response::answer(200, "ok"));
        const QString ran = m_dir.filePath(QStringLiteral("post-script-ran"));
        const QString go = m_dir.filePath(QStringLiteral("post-script-go"));
        // The script waits (ten seconds at most) until the test lets it end.
        const QByteArray script = "echo '${USER_NAME}' &gt; " + ran.toUtf8() + "; for i in $(seq 200); do [ -e "
                                  + go.toUtf8() + " ] &amp;&amp; break; sleep 0.05; done; exit 5";
        Network network;
        network.body = "<validation_url>" + server.url(QStringLiteral("/check")).toUtf8() + "</validation_url>";
        QByteArray xml = document(network);
        xml.replace("<name>P</name>", "<name>P</name><post_transition_script>" + script + "</post_transition_script>");
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), xml, QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        window.goTo(6);
        driveToAddress(device);

        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(ran); }, 10000));
        QCOMPARE(window.form()->authentication_status->text(), QStringLiteral("Running post configuration script."));
        QTest::qWait(100);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(window.currentPageId(), 6);

        QVERIFY(writeFile(go, QByteArray()));
        QVERIFY(QTest::qWaitFor([&] { return window.currentPageId() != 6; }, 10000));
        QCOMPARE(window.currentPageId(), 8);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(readFile(ran), QByteArray("${USER_NAME}\n"));
    }

    // No state change comes (NetworkManager went away, or the device never
    // gets there): the first stage's time-out shows the failure panel. With
    // "334" at 1 it expires after a second and a half.
    void stageTimeOut_data()
    {
        QTest::addColumn<QString>("interfaceType");
        QTest::addColumn<bool>("usesPsk");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changeCredentials");
        QTest::newRow("wireless: association")
            << "2" << false << "Association failed.  Please click the 'Retry' button to try again." << true;
        QTest::newRow("wired: authentication, option 410 expanded")
            << "1" << false << "alice was refused." << true;
        QTest::newRow("pre-shared key: no change of credentials")
            << "2" << true << "Association failed.  Please click the 'Retry' button to try again." << false;
    }

    void stageTimeOut()
    {
        QFETCH(QString, interfaceType);
        QFETCH(bool, usesPsk);
        QFETCH(QString, text);
        QFETCH(bool, changeCredentials);

        Network network;
        network.options = "<option id=\"334\">1</option><option id=\"410\">${USER_NAME} was refused.</option>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network), QString(), interfaceType));
        addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        window.configuration()->setUsesPsk(usesPsk);
        window.goTo(6);
        QCOMPARE(window.form()->change_creds->isVisibleTo(window.form()->authenticate_page), changeCredentials);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000));
        QCOMPARE(window.form()->failure_label->text(), text);
        QVERIFY(window.form()->failed_retry_button->isVisibleTo(window.form()->attemptFailedPage));
        QCOMPARE(window.form()->change_upw_link->isVisibleTo(window.form()->attemptFailedPage), changeCredentials);

        // A state change after the time-out is not acted on.
        NmDouble::setDeviceState(window.configuration()->getDevicePath(), 50);
        QTest::qWait(100);
        QCOMPARE(panel(window), 11);

        QTest::mouseClick(window.form()->failed_retry_button, Qt::LeftButton);
        QCOMPARE(window.pagesAfterStart(), (QList<int>{6, 6}));
    }

    // NetworkManager fails the activation, or never gets past configuring the
    // device: the authentication failure when the credentials are to blame (a
    // secrets or supplicant reason, or any reason but the link's own while a
    // wired 802.1X port authenticates), else the association failure; the
    // credentials still changeable, the Authenticate step not ticked and no
    // second activation. A failure after IP configuration began is the
    // address stage's unless it blames the credentials. Only a secrets or
    // supplicant reason makes the next attempt wait for the network.
    void failedActivation_data()
    {
        QTest::addColumn<QString>("interfaceType");
        QTest::addColumn<QList<uint>>("states"); // state, reason, state, reason, ...
        QTest::addColumn<QByteArray>("timeout"); // option "334"
        QTest::addColumn<bool>("dot1x");
        QTest::addColumn<QString>("failure"); // "authentication", "association" or "address"
        QTest::addColumn<bool>("holds");      // the next attempt waits for the network

        QTest::newRow("Wi-Fi: the supplicant gives up at once")
            << "2" << QList<uint>{40, 0, 50, 0, 60, 0, 50, 0, 120, 7} << QByteArray("-3") << true << "authentication" << true;
        QTest::newRow("wired: failed while authenticating, any reason")
            << "1" << QList<uint>{40, 0, 50, 0, 60, 0, 40, 0, 50, 0, 120, 1} << QByteArray() << true
            << "authentication" << false;
        QTest::newRow("wired: secrets refused after IP configuration began")
            << "1" << QList<uint>{50, 0, 70, 0, 120, 7} << QByteArray() << true << "authentication" << true;
        QTest::newRow("wired: still configuring when the stage time-out fires")
            << "1" << QList<uint>{40, 0, 50, 0, 60, 0, 40, 0, 50, 0} << QByteArray("2") << true << "authentication" << false;
        QTest::newRow("wired: no address after IP configuration")
            << "1" << QList<uint>{50, 0, 70, 0, 120, 5} << QByteArray() << true << "address" << false;
        QTest::newRow("Wi-Fi 802.1X: SSID not found while associating")
            << "2" << QList<uint>{120, 53} << QByteArray() << true << "association" << false;
        // Wi-Fi prepares and configures before it finds the access point.
        QTest::newRow("Wi-Fi 802.1X: SSID not found after prepare and config")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 53} << QByteArray() << true << "association" << false;
        QTest::newRow("Wi-Fi 802.1X: carrier lost after prepare and config")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 40} << QByteArray() << true << "association" << false;
        QTest::newRow("Wi-Fi 802.1X: no secrets after need-auth")
            << "2" << QList<uint>{40, 0, 50, 0, 60, 0, 120, 7} << QByteArray() << true << "authentication" << true;
        QTest::newRow("open Wi-Fi: device gone after association")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 36} << QByteArray() << false << "association" << false;
        // A wired port that goes away or loses its carrier while it
        // authenticates says nothing about the credentials.
        QTest::newRow("wired 802.1X: device gone while authenticating")
            << "1" << QList<uint>{40, 0, 50, 0, 120, 36} << QByteArray() << true << "association" << false;
        QTest::newRow("wired 802.1X: carrier lost while authenticating")
            << "1" << QList<uint>{40, 0, 50, 0, 120, 40} << QByteArray() << true << "association" << false;
    }

    void failedActivation()
    {
        QFETCH(QString, interfaceType);
        QFETCH(QList<uint>, states);
        QFETCH(QByteArray, timeout);
        QFETCH(bool, dot1x);
        QFETCH(QString, failure);
        QFETCH(bool, holds);

        Network network;
        network.options = "<option id=\"410\">${USER_NAME} was refused.</option>";
        if (!timeout.isEmpty())
            network.options += "<option id=\"334\">" + timeout + "</option>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network), QString(), interfaceType));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("nosuch0"));
        window.configuration()->m_ipRetryCount = 0;
        window.configuration()->setUsesDot1x(dot1x);
        NmDouble::clearCalls(Service::Manager);
        window.goTo(6);
        for (int i = 0; i + 1 < states.size(); i += 2)
            NmDouble::setDeviceState(device, states[i], states[i + 1]);

        if (failure == QLatin1String("address")) {
            // One reconnect through a new page, as after the address time-out.
            QVERIFY(QTest::qWaitFor([&] { return window.pagesAfterStart().size() == 2; }, 20000));
            QCOMPARE(window.configuration()->m_ipRetryCount, 1);
            return;
        }
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000),
                 qPrintable(window.logger()->getLines().join(QLatin1Char('\n'))));
        QCOMPARE(window.form()->failure_label->text(),
                 failure == QLatin1String("association")
                     ? QStringLiteral("Association failed.  Please click the 'Retry' button to try again.")
                     : QStringLiteral("alice was refused."));
        QVERIFY(window.form()->failed_retry_button->isVisibleTo(window.form()->attemptFailedPage));
        QVERIFY(window.form()->change_upw_link->isVisibleTo(window.form()->attemptFailedPage));
        QCOMPARE(window.form()->authenticate_icon->pixmap().toImage(),
                 QPixmap(QStringLiteral(":/images/images/ApplicationTabArrow.gif")).toImage());
        QVERIFY(window.form()->validate_connection_icon->pixmap().isNull());
        QTest::qWait(300);
        QCOMPARE(NmDouble::calls(Service::Manager, QStringLiteral("ActivateConnection")).size(), 1);
        QCOMPARE(window.pagesAfterStart(), QList<int>{6});

        emit window.form()->change_upw_link->linkActivated(QString());
        QCOMPARE(window.currentPageId(), 4);
        QVERIFY(window.configuration()->getUpdateCredentialsOnly());
        QCOMPARE(!window.configuration()->m_credentialsHold.hasExpired(), holds);
    }

    // NetworkManager refuses the activation request twice: it is sent again
    // after each pause (one second in the window) while the window goes on
    // answering. The stage time-out ("334" at 1: a second and a half) runs
    // from the accepted request, not from the first refused one.
    // ActivationRequest's own test covers the count and the look-ups.
    void refusedActivation()
    {
        RoadWindow window(logPath());
        QVERIFY(startWithShortStages(window));
        NmDouble::clearCalls(Service::Manager);
        for (int i = 0; i < 2; ++i)
            NmDouble::failNext(Service::Manager, QStringLiteral("ActivateConnection"),
                               QStringLiteral("org.freedesktop.NetworkManager.UnknownConnection"),
                               QStringLiteral("refused"));
        window.goTo(6);
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Attempting the 802.1X authentication..."));

        QVERIFY(QTest::qWaitFor([&] { return activationRequests() == 1; }, 10000));
        bool ran = false;
        QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QCOMPARE(activationRequests(), 1);

        const auto accepted = [&] {
            const QStringList lines = window.logger()->getLines();
            return lines.filter(QStringLiteral("Request to start connection was a success.")).size();
        };
        QVERIFY(QTest::qWaitFor([&] { return accepted() == 1; }, 20000));
        QElapsedTimer sinceAccepted;
        sinceAccepted.start();
        QCOMPARE(activationRequests(), 3);
        QCOMPARE(window.logger()->getLines().filter(QStringLiteral("Error : refused")).size(), 2);
        QVERIFY(panel(window) != 11);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000));
        QVERIFY2(sinceAccepted.elapsed() >= 1000, qPrintable(QString::number(sinceAccepted.elapsed())));
        QCOMPARE(activationRequests(), 3);
        QCOMPARE(window.currentPageId(), 6);
    }

    // The supplicant reports that the device's 802.1X authentication failed:
    // the failure panel shows at once (the stage's own time-out is 45 s
    // away), the attempt is deactivated and NetworkManager's verdict on it,
    // when it comes, changes nothing. A report of another adapter counts
    // for nothing: the page goes on until its own adapter's report.
    void supplicantReport_data()
    {
        QTest::addColumn<bool>("otherAdapterFirst");
        QTest::newRow("this device's adapter") << false;
        QTest::newRow("another adapter, then this one") << true;
    }

    void supplicantReport()
    {
        QFETCH(bool, otherAdapterFirst);
        Network network;
        network.options = "<option id=\"410\">${USER_NAME} was refused.</option>";
        RoadWindow window(logPath());
        QString adapter;
        const QString device = startDot1x(window, network, &adapter);
        QVERIFY(!device.isEmpty());
        const QString other = NmDouble::addSupplicantInterface(adapterName() + QStringLiteral("1"));
        QVERIFY(followAcceptedAttempt(window, device));
        if (otherAdapterFirst)
            NmDouble::sendSupplicantEap(other, QStringLiteral("completion"), QStringLiteral("failure"));
        NmDouble::sendSupplicantEap(adapter, QStringLiteral("completion"), QStringLiteral("failure"));

        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000), qPrintable(logText(window)));
        // The reports are judged in the order sent: the first one heard is the
        // device's own.
        const QStringList reports = logged(window, QStringLiteral("The supplicant reports"));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().endsWith(
                     QStringLiteral("The supplicant reports the 802.1X authentication of %1 failed.").arg(adapterName())),
                 qPrintable(reports.first()));
        QCOMPARE(window.form()->failure_label->text(), QStringLiteral("alice was refused."));
        QVERIFY(window.form()->change_upw_link->isVisibleTo(window.form()->attemptFailedPage));
        QVERIFY(logged(window, QStringLiteral("Timeout timer fired.")).isEmpty());
        const QList<NmDouble::Call> ended = NmDouble::calls(Service::Manager, QStringLiteral("DeactivateConnection"));
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first().arguments.value(0).value<QDBusObjectPath>().path().startsWith(
            QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/")));

        // The page hears the state change before the spy does.
        QSignalSpy states(window.networkManager(), &NetworkManager::deviceStateChange);
        NmDouble::setDeviceState(device, 120, 7);
        QVERIFY(QTest::qWaitFor(
            [&] { return std::any_of(states.cbegin(), states.cend(), [](const QList<QVariant> &change) {
                return change.value(0).toUInt() == 120;
            }); },
            20000));
        QCOMPARE(panel(window), 11);
        QCOMPARE(window.form()->failure_label->text(), QStringLiteral("alice was refused."));
        QVERIFY(logged(window, QStringLiteral("NetworkManager failed the activation")).isEmpty());
        QCOMPARE(activationRequests(), 1);
    }

    // After the credentials were refused, the network takes a new attempt
    // only a while later: Retry and Change Username & Password alike lead to
    // a page that says it waits and sends nothing meanwhile. The hold counts
    // from the refusal (NetworkManager's, 5 s into the attempt, leaves a
    // hold). An attempt that ended without a refusal holds nothing.
    void holdOnEveryRoad_data()
    {
        QTest::addColumn<QString>("ending"); // "supplicant", "NetworkManager", "time-out" or "none"
        QTest::addColumn<int>("refusedAfterMs");
        QTest::addColumn<bool>("retry"); // else Change Username & Password
        QTest::addColumn<bool>("holds");
        QTest::newRow("supplicant's refusal, Retry") << "supplicant" << 0 << true << true;
        QTest::newRow("supplicant's refusal, change") << "supplicant" << 0 << false << true;
        QTest::newRow("NetworkManager's refusal, Retry") << "NetworkManager" << 0 << true << true;
        QTest::newRow("NetworkManager's refusal 5 s after acceptance, change")
            << "NetworkManager" << 5000 << false << true;
        QTest::newRow("the stage time-out, Retry") << "time-out" << 0 << true << false;
        QTest::newRow("change before any refusal") << "none" << 0 << false << false;
    }

    void holdOnEveryRoad()
    {
        QFETCH(QString, ending);
        QFETCH(int, refusedAfterMs);
        QFETCH(bool, retry);
        QFETCH(bool, holds);

        Network network;
        if (ending == QLatin1String("time-out"))
            network.options = "<option id=\"334\">1</option>";
        RoadWindow window(logPath());
        QString adapter;
        const QString device = startDot1x(window, network, &adapter);
        QVERIFY(!device.isEmpty());
        QVERIFY(followAcceptedAttempt(window, device));
        if (ending == QLatin1String("supplicant")) {
            NmDouble::sendSupplicantEap(adapter, QStringLiteral("completion"), QStringLiteral("failure"));
        } else if (ending == QLatin1String("NetworkManager")) {
            QTest::qWait(refusedAfterMs);
            NmDouble::setDeviceState(device, 120, 7);
        }
        const bool failed = ending != QLatin1String("none");
        if (failed)
            QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000), qPrintable(logText(window)));

        const QString request = QStringLiteral("Issuing connect request");
        const qsizetype requests = logged(window, request).size();
        if (retry) {
            QTest::mouseClick(window.form()->failed_retry_button, Qt::LeftButton);
            QCOMPARE(window.pagesAfterStart(), (QList<int>{6, 6}));
        } else {
            emit(failed ? window.form()->change_upw_link : window.form()->change_creds)->linkActivated(QString());
            QCOMPARE(window.currentPageId(), 4);
            window.goTo(6);
        }

        // The new page has decided: it waits, or its request is out.
        const QList<int> waits = waitsLogged(window);
        if (!holds) {
            QVERIFY2(waits.isEmpty(), qPrintable(logText(window)));
            QCOMPARE(window.form()->authentication_status->text(),
                     QStringLiteral("Attempting the 802.1X authentication..."));
            QCOMPARE(logged(window, request).size(), requests + 1);
            return;
        }
        QCOMPARE(waits.size(), 1);
        QVERIFY2(waits.first() > 0, qPrintable(logText(window)));
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Waiting for the network to accept a new attempt…"));
        QCOMPARE(logged(window, request).size(), requests);
    }

    // A road that leaves the waiting page hands on what is left of the
    // hold: the page after it waits again, no longer.
    void holdHandedOn_data()
    {
        QTest::addColumn<bool>("retry"); // else a second change
        QTest::newRow("Retry while waiting") << true;
        QTest::newRow("a second change while waiting") << false;
    }

    void holdHandedOn()
    {
        QFETCH(bool, retry);
        RoadWindow window(logPath());
        QString adapter;
        const QString device = startDot1x(window, Network(), &adapter);
        QVERIFY(!device.isEmpty());
        QVERIFY(followAcceptedAttempt(window, device));
        NmDouble::sendSupplicantEap(adapter, QStringLiteral("completion"), QStringLiteral("failure"));
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000), qPrintable(logText(window)));
        QTest::mouseClick(window.form()->failed_retry_button, Qt::LeftButton);
        QCOMPARE(waitsLogged(window).size(), 1);

        if (retry) {
            emit window.form()->retrylabel->linkActivated(QString());
        } else {
            emit window.form()->change_creds->linkActivated(QString());
            QCOMPARE(window.currentPageId(), 4);
            window.goTo(6);
        }
        const QList<int> waits = waitsLogged(window);
        QCOMPARE(waits.size(), 2);
        QVERIFY2(waits[1] > 0 && waits[1] <= waits[0], qPrintable(logText(window)));
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Waiting for the network to accept a new attempt…"));
        QCOMPARE(logged(window, QStringLiteral("Issuing connect request")).size(), 1);
    }

    // NetworkManager keeps refusing the activation request, or never answers
    // it: the stage time-out ("334" at 1: a second and a half, with the
    // request's 5 s) ends the wait, long before the late answer (20 s), with
    // the text for a connection that could not be started; nothing was
    // refused, so nothing holds the next attempt.
    void requestNotStarted_data()
    {
        QTest::addColumn<bool>("answered"); // refused at once, else never in time
        QTest::newRow("never answered") << false;
        QTest::newRow("refused") << true;
    }

    void requestNotStarted()
    {
        QFETCH(bool, answered);
        RoadWindow window(logPath());
        QVERIFY(startWithShortStages(window));
        window.configuration()->setUsesDot1x(true);
        if (answered) {
            for (int i = 0; i < 31; ++i)
                NmDouble::failNext(Service::Manager, QStringLiteral("ActivateConnection"),
                                   QStringLiteral("org.freedesktop.NetworkManager.UnknownConnection"),
                                   QStringLiteral("refused"));
        } else {
            NmDouble::delayNext(Service::Manager, QStringLiteral("ActivateConnection"), 20.0);
        }
        window.goTo(6);
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 18000), qPrintable(logText(window)));
        QCOMPARE(logged(window, QStringLiteral("Timeout timer fired.")).size(), 1);
        QVERIFY(logged(window, QStringLiteral("Request to start connection was a success.")).isEmpty());
        QCOMPARE(window.form()->failure_label->text(),
                 QStringLiteral("Failed to create the configuration for this network."));
        QVERIFY(window.form()->failed_retry_button->isVisibleTo(window.form()->attemptFailedPage));

        emit window.form()->change_upw_link->linkActivated(QString());
        QCOMPARE(window.currentPageId(), 4);
        QVERIFY(window.configuration()->m_credentialsHold.hasExpired());
    }

    // A hold handed over by the page before: the waiting line and no request
    // while it lasts; then one request, the stage's line, and the stage
    // time-out ("334" at 1) from there.
    void holdEnds()
    {
        RoadWindow window(logPath());
        QVERIFY(startWithShortStages(window));
        window.configuration()->setUsesDot1x(true);
        window.configuration()->m_credentialsHold = QDeadlineTimer(1000);
        NmDouble::clearCalls(Service::Manager);
        QElapsedTimer shown;
        shown.start();
        window.goTo(6);
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Waiting for the network to accept a new attempt…"));
        QVERIFY(logged(window, QStringLiteral("Issuing connect request")).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return activationRequests() == 1; }, 20000));
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Attempting the 802.1X authentication..."));
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000));
        // The hold's second and the stage's second and a half, one after the
        // other (timers may fire a little early).
        QVERIFY2(shown.elapsed() >= 2300, qPrintable(QString::number(shown.elapsed())));
        const QStringList lines = window.logger()->getLines();
        const auto at = [&lines](const QString &text) {
            return std::find_if(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.contains(text); })
                   - lines.cbegin();
        };
        QVERIFY(at(QStringLiteral("Waiting ")) < at(QStringLiteral("Issuing connect request")));
        QVERIFY(at(QStringLiteral("Issuing connect request")) < at(QStringLiteral("Timeout timer fired.")));
        QCOMPARE(activationRequests(), 1);
    }

    void lateLiveConnectionAnswer_data()
    {
        QTest::addColumn<QString>("connectionId");
        QTest::newRow("the wanted network") << "Campus";
        QTest::newRow("another network") << "Elsewhere";
    }

    // NetworkManager takes long to hand over the live connection's settings:
    // meanwhile the window answers, and the page goes on with the answer (to
    // the address, or to a new activation when the wrong network is live).
    void lateLiveConnectionAnswer()
    {
        QFETCH(QString, connectionId);

        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(Network()), QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"), connectionId);
        window.goTo(6);
        NmDouble::delayNext(Service::Manager, QStringLiteral("GetSettings"), 3.0,
                            window.configuration()->getNewConnectionPath());
        driveToAddress(device);

        const auto logged = [&](const QString &line) {
            return window.logger()->getLines().filter(line).size();
        };
        QVERIFY(QTest::qWaitFor([&] { return logged(QStringLiteral("Connection : ")) > 0; }, 20000));
        bool ran = false;
        QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QCOMPARE(logged(QStringLiteral("Connected Network Name : ")), 0);
        QCOMPARE(window.currentPageId(), 6);

        const QString desired = QStringLiteral("Connected Network Name : %1  Desired Network Name : Campus")
                                    .arg(connectionId);
        QVERIFY(QTest::qWaitFor([&] { return logged(desired) > 0; }, 10000));
        if (connectionId == QLatin1String("Campus")) {
            QVERIFY(QTest::qWaitFor([&] { return window.currentPageId() == 8; }, 10000));
            const QStringList lines = window.logger()->getLines();
            const auto at = [&](const QString &text) {
                for (int i = 0; i < lines.size(); ++i) {
                    if (lines[i].contains(text))
                        return i;
                }
                return -1;
            };
            QVERIFY(at(QStringLiteral("Looking at ")) >= 0);
            QVERIFY(at(QStringLiteral("Looking at ")) < at(QStringLiteral("Devices count : ")));
            QVERIFY(at(QStringLiteral("First path : ") + device) < at(QStringLiteral("Found a match!")));
            QVERIFY(at(QStringLiteral("Found a match!")) < at(QStringLiteral("Connection : /")));
            QVERIFY(at(QStringLiteral("Connection : /")) < at(desired));
            QVERIFY(at(desired) < at(QStringLiteral("Moving to need_ipaddr")));
            // The activated state that came during the wait is judged in the
            // address stage.
            const auto lastAt = [&](const QString &text) {
                for (int i = lines.size() - 1; i >= 0; --i) {
                    if (lines[i].contains(text))
                        return i;
                }
                return -1;
            };
            QVERIFY(at(QStringLiteral("Moving to need_ipaddr")) < lastAt(QStringLiteral("  (100)")));
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] { return logged(QStringLiteral("Desired network name doesn't match the connected network name.  "
                                                   "Need to go back and try again.")) > 0; },
                20000));
            QVERIFY(logged(QStringLiteral("Active connection name 'Elsewhere' does not match the desired name of "
                                          "'Campus'.")) > 0);
            QVERIFY(QTest::qWaitFor(
                [&] { return NmDouble::calls(Service::Manager, QStringLiteral("ActivateConnection")).size() >= 2; },
                20000));
            QCOMPARE(window.currentPageId(), 6);
        }
    }

    // No address: the first time-out of the address stage reconnects through
    // a new page, the second shows the failure panel with option 404.
    void addressTimeOuts()
    {
        Network network;
        network.options = "<option id=\"334\">1</option><option id=\"404\">No address for ${USER_NAME}.</option>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network), QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("nosuch0"));
        window.configuration()->m_ipRetryCount = 0;
        window.goTo(6);
        driveToAddress(device);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 7; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return window.pagesAfterStart().size() == 2; }, 20000));
        QCOMPARE(window.configuration()->m_ipRetryCount, 1);

        driveToAddress(device);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 20000));
        QCOMPARE(window.form()->failure_label->text(), QStringLiteral("No address for alice."));
        QCOMPARE(window.pagesAfterStart(), (QList<int>{6, 6}));

        // Change Credentials asks for a credentials-only pass.
        emit window.form()->change_upw_link->linkActivated(QString());
        QCOMPARE(window.currentPageId(), 4);
        QVERIFY(window.configuration()->getUpdateCredentialsOnly());
    }

    // A user name shows as typed in the administrator's texts, the step tabs'
    // captions and the failure panels alike: its tags, image and ampersand as
    // characters, the administrator's own markup as markup.
    void userNameShowsAsTyped_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<int>("failurePanel");
        QTest::newRow("authentication failed, option 410") << QByteArray("410") << 11;
        QTest::newRow("validation failed, option 405") << QByteArray("405") << 12;
    }

    void userNameShowsAsTyped()
    {
        QFETCH(QByteArray, option);
        QFETCH(int, failurePanel);
        const QString typed = QStringLiteral("<b>bob</b> <img src=\"bob.png\"> R&D");

        Network network;
        network.options = "<option id=\"300\">&lt;b&gt;Welcome&lt;/b&gt; ${USER_NAME}</option>"
                          "<option id=\"302\">Configure for ${USER_NAME}</option><option id=\""
                          + option + "\">&lt;i&gt;Sorry&lt;/i&gt; ${USER_NAME} &amp;amp; co</option>";
        if (failurePanel == 11)
            network.options += "<option id=\"334\">1</option>";
        else
            network.body = "<validation_url>http://127.0.0.1:1/connected.html</validation_url>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(network), QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("lo"));
        window.configuration()->setUserName(typed);
        window.goTo(6);
        if (failurePanel == 12)
            driveToAddress(device);
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == failurePanel; }, 10000),
                 qPrintable(window.logger()->getLines().join(QLatin1Char('\n'))));

        const QLabel *failure =
            failurePanel == 11 ? window.form()->failure_label : window.form()->connectivity_check_failed;
        QCOMPARE(shownText(failure), "Sorry " + typed + " & co");
        QCOMPARE(shownText(window.form()->welcome_label), "Welcome " + typed);
        QCOMPARE(shownText(window.form()->configure_label), "Configure for " + typed);
    }

    // The older generation's "unmanaged" while the page follows the device:
    // a box, then the process ends with 255 (in a child).
    void interfaceGoneOnTheOlderGeneration()
    {
        if (!NmDouble::isOlderGeneration())
            QSKIP("The older generation's state 1 only.");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(InterfaceGoneChild)});
        QVERIFY(child.waitForFinished(20000));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 255);
        QVERIFY2(output.contains("Interface Error: Network Manager indicated that the interface we are trying to "
                                 "configure is no longer available."),
                 output.constData());
    }
};

// The child of interfaceGoneOnTheOlderGeneration: the page on release 10.04
// sees state 1 and ends the process.
int interfaceGoneChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    MessageBoxAnswerer boxes;
    boxes.setEcho(true);
    RoadWindow window(dir.filePath(QStringLiteral("child.log")));
    if (!window.start(dir.filePath(QStringLiteral("network_config.xml")), document(Network()), QString(),
                      QStringLiteral("1"), QStringLiteral("10.04")))
        return 1;
    const QString device = addDeviceWithConnection(window, QStringLiteral("gone0"), QStringLiteral("lo"));
    window.goTo(6);
    NmDouble::setDeviceState(device, 1);
    QTest::qWait(10000);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], InterfaceGoneChild) == 0)
        return interfaceGoneChild(argc, argv);
    QApplication application(argc, argv);
    TestAuthenticatePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_authenticatepage.moc"
