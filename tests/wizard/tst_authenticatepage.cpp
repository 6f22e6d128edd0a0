// The authentication page in the main window, against the NetworkManager
// double: the device's states are driven by the test, the device's interface
// is "lo" (address 127.0.0.1) or one that does not exist (no address), and a
// local web server answers the validation and takes the status upload. Every
// other page is a stand-in.
#include "RoadWindow.h"
#include "ShownText.h"

#include "support/LocalHttpServer.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NmDouble.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000));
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
    // secrets or supplicant reason, or any reason while a wired 802.1X port
    // authenticates), else the association failure; the credentials still
    // changeable, the Authenticate step not ticked and no second activation.
    // A failure after IP configuration began is the address stage's unless it
    // blames the credentials.
    void failedActivation_data()
    {
        QTest::addColumn<QString>("interfaceType");
        QTest::addColumn<QList<uint>>("states"); // state, reason, state, reason, ...
        QTest::addColumn<QByteArray>("timeout"); // option "334"
        QTest::addColumn<bool>("dot1x");
        QTest::addColumn<QString>("failure"); // "authentication", "association" or "address"

        QTest::newRow("Wi-Fi: the supplicant gives up at once")
            << "2" << QList<uint>{40, 0, 50, 0, 60, 0, 50, 0, 120, 7} << QByteArray("-3") << true << "authentication";
        QTest::newRow("wired: failed while authenticating, any reason")
            << "1" << QList<uint>{40, 0, 50, 0, 60, 0, 40, 0, 50, 0, 120, 1} << QByteArray() << true
            << "authentication";
        QTest::newRow("wired: secrets refused after IP configuration began")
            << "1" << QList<uint>{50, 0, 70, 0, 120, 7} << QByteArray() << true << "authentication";
        QTest::newRow("wired: still configuring when the stage time-out fires")
            << "1" << QList<uint>{40, 0, 50, 0, 60, 0, 40, 0, 50, 0} << QByteArray("2") << true << "authentication";
        QTest::newRow("wired: no address after IP configuration")
            << "1" << QList<uint>{50, 0, 70, 0, 120, 5} << QByteArray() << true << "address";
        QTest::newRow("Wi-Fi 802.1X: SSID not found while associating")
            << "2" << QList<uint>{120, 53} << QByteArray() << true << "association";
        // Wi-Fi prepares and configures before it finds the access point.
        QTest::newRow("Wi-Fi 802.1X: SSID not found after prepare and config")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 53} << QByteArray() << true << "association";
        QTest::newRow("Wi-Fi 802.1X: carrier lost after prepare and config")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 40} << QByteArray() << true << "association";
        QTest::newRow("Wi-Fi 802.1X: no secrets after need-auth")
            << "2" << QList<uint>{40, 0, 50, 0, 60, 0, 120, 7} << QByteArray() << true << "authentication";
        QTest::newRow("open Wi-Fi: device gone after association")
            << "2" << QList<uint>{40, 0, 50, 0, 120, 36} << QByteArray() << false << "association";
    }

    void failedActivation()
    {
        QFETCH(QString, interfaceType);
        QFETCH(QList<uint>, states);
        QFETCH(QByteArray, timeout);
        QFETCH(bool, dot1x);
        QFETCH(QString, failure);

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
            QVERIFY(QTest::qWaitFor([&] { return window.pagesAfterStart().size() == 2; }, 5000));
            QCOMPARE(window.configuration()->m_ipRetryCount, 1);
            return;
        }
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000),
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

        QVERIFY(QTest::qWaitFor([&] { return activationRequests() == 1; }, 1000));
        bool ran = false;
        QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 500);
        QCOMPARE(activationRequests(), 1);

        const auto accepted = [&] {
            const QStringList lines = window.logger()->getLines();
            return lines.filter(QStringLiteral("Request to start connection was a success.")).size();
        };
        QVERIFY(QTest::qWaitFor([&] { return accepted() == 1; }, 5000));
        QElapsedTimer sinceAccepted;
        sinceAccepted.start();
        QCOMPARE(activationRequests(), 3);
        QCOMPARE(window.logger()->getLines().filter(QStringLiteral("Error : refused")).size(), 2);
        QVERIFY(panel(window) != 11);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000));
        QVERIFY2(sinceAccepted.elapsed() >= 1000, qPrintable(QString::number(sinceAccepted.elapsed())));
        QCOMPARE(activationRequests(), 3);
        QCOMPARE(window.currentPageId(), 6);
    }

    // NetworkManager does not answer the activation request (for 7 s): the
    // request gives up after its call time-out and the page after the stage
    // time-out ("334" at 1: a second and a half) and that budget, not after
    // the bus's 25 s.
    void unansweredActivation()
    {
        RoadWindow window(logPath());
        QVERIFY(startWithShortStages(window));
        window.configuration()->setUsesDot1x(true);
        NmDouble::delayNext(Service::Manager, QStringLiteral("ActivateConnection"), 7.0);
        QElapsedTimer shown;
        shown.start();
        window.goTo(6);
        QVERIFY2(QTest::qWaitFor([&] { return panel(window) == 11; }, 7500),
                 qPrintable(window.logger()->getLines().join(QLatin1Char('\n'))));
        QVERIFY2(shown.elapsed() >= 1500, qPrintable(QString::number(shown.elapsed())));
        QCOMPARE(window.currentPageId(), 6);
        // The double answers again once its delay is over.
        NmDouble::clearCalls(Service::Manager);
    }

    // The supplicant holds an 802.1X network for a while from its refusal of
    // the credentials on; the page after a change of credentials waits for
    // what is left of it, saying so, and then sends one request. A refusal 5 s
    // into the attempt is waited out in full; without a refusal there is
    // nothing to wait for.
    void credentialsHold_data()
    {
        QTest::addColumn<int>("refusedAfterMs"); // -1: changed before any refusal
        QTest::addColumn<bool>("holds");
        QTest::newRow("refused 5 s after acceptance") << 5000 << true;
        QTest::newRow("changed before any refusal") << -1 << false;
    }

    void credentialsHold()
    {
        QFETCH(int, refusedAfterMs);
        QFETCH(bool, holds);

        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(Network()), QString(), QStringLiteral("1")));
        const QString device = addDeviceWithConnection(window, deviceName(), QStringLiteral("nosuch0"));
        window.configuration()->setUsesDot1x(true);
        NmDouble::clearCalls(Service::Manager);
        const auto logged = [&](const QString &text) { return window.logger()->getLines().filter(text); };
        window.goTo(6);
        QVERIFY(QTest::qWaitFor(
            [&] { return !logged(QStringLiteral("Request to start connection was a success.")).isEmpty(); }, 5000));
        NmDouble::setDeviceState(device, 40);
        NmDouble::setDeviceState(device, 50);
        if (refusedAfterMs >= 0) {
            QTest::qWait(refusedAfterMs);
            NmDouble::setDeviceState(device, 120, 7);
            QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000));
            emit window.form()->change_upw_link->linkActivated(QString());
        } else {
            emit window.form()->change_creds->linkActivated(QString());
        }
        QCOMPARE(window.currentPageId(), 4);
        window.goTo(6);

        const QStringList waits = logged(QStringLiteral("Waiting "));
        if (!holds) {
            QVERIFY2(waits.isEmpty(), qPrintable(waits.join(QLatin1Char('\n'))));
            QCOMPARE(window.form()->authentication_status->text(),
                     QStringLiteral("Attempting the 802.1X authentication..."));
            QVERIFY(QTest::qWaitFor([&] { return activationRequests() == 2; }, 1000));
            return;
        }
        QCOMPARE(waits.size(), 1);
        const QRegularExpression waitLine(QStringLiteral(
            "Waiting (\\d+) ms for the supplicant to release the network after the refused credentials\\."));
        const QRegularExpressionMatch match = waitLine.match(waits.first());
        QVERIFY2(match.hasMatch(), qPrintable(waits.first()));
        QVERIFY2(match.captured(1).toInt() > 10000, qPrintable(waits.first()));
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Waiting for the network to accept a new attempt…"));
        QTest::qWait(300);
        QCOMPARE(activationRequests(), 1);
    }

    // A hold handed over by the page before: the waiting line, no request
    // and no time-out meanwhile; then one request, the stage's line, and the
    // stage time-out ("334" at 1) from there.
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
        QTest::qWait(700);
        QCOMPARE(activationRequests(), 0);
        QCOMPARE(panel(window), 6);
        QVERIFY(QTest::qWaitFor([&] { return activationRequests() == 1; }, 2000));
        QCOMPARE(window.form()->authentication_status->text(),
                 QStringLiteral("Attempting the 802.1X authentication..."));
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000));
        // Timers may fire a little early.
        QVERIFY2(shown.elapsed() >= 2300, qPrintable(QString::number(shown.elapsed())));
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
        QVERIFY(QTest::qWaitFor([&] { return logged(QStringLiteral("Connection : ")) > 0; }, 5000));
        bool ran = false;
        QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 500);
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
                5000));
            QVERIFY(logged(QStringLiteral("Active connection name 'Elsewhere' does not match the desired name of "
                                          "'Campus'.")) > 0);
            QVERIFY(QTest::qWaitFor(
                [&] { return NmDouble::calls(Service::Manager, QStringLiteral("ActivateConnection")).size() >= 2; },
                5000));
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
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 7; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return window.pagesAfterStart().size() == 2; }, 5000));
        QCOMPARE(window.configuration()->m_ipRetryCount, 1);

        driveToAddress(device);
        QVERIFY(QTest::qWaitFor([&] { return panel(window) == 11; }, 5000));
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
