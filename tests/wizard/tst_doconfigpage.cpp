// The configuration page in the main window, against the NetworkManager
// double (newer generation): the registration call against a local web
// server, the settings worker for real, the fix and failure panels, and where
// the page leads. Every other page is a stand-in.
#include "RoadWindow.h"

#include "support/LocalHttpServer.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NmDouble.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

using Service = NmDouble::Service;

const char RegistrationCancelChild[] = "--registration-cancel-child";

// A section 1 that makes the settings worker write the connection.
const QByteArray ConnectionSection =
    "<section id=\"1\"><setting id=\"40043\"><additional_value>Campus</additional_value></setting></section>";

struct Item
{
    QByteArray attributes;     // of <network_item>
    QByteArray body;           // texts of the item
    QByteArray profile = "show_pre_creds=\"0\"";
    QByteArray sections;
    QByteArray profileTexts;   // texts of the profile (scripts)
};

QByteArray itemXml(const Item &item)
{
    return "<network_item " + item.attributes + "><name>Net</name>" + item.body + "<profiles><profile "
           + item.profile
           + "><name>P</name>" + item.profileTexts + "<conditions><condition key=\"TYPE\" operator=\"EQ\">1</condition></conditions>"
             "<sections>"
           + item.sections + "</sections></profile></profiles></network_item>";
}

QByteArray document(const QList<Item> &items, const QByteArray &options = QByteArray(),
                    const QByteArray &server = QByteArray())
{
    QByteArray body;
    for (const Item &item : items)
        body += itemXml(item);
    return "<?xml version=\"1.0\"?><contents><content><network><name>N</name><server_address>" + server
           + "</server_address><network_items>" + body + "</network_items><options>" + options
           + "</options></network></content><checksum>0</checksum></contents>";
}

const char *const CloseChild = "--close-on-the-page";

// The wizard's own entry on the configuration page, closed at once: argv[2]
// the folder for the log and the lock, argv[3] the configuration, argv[4] the
// device.
int closeOnThePage(int argc, char **argv)
{
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString configPath = QString::fromLocal8Bit(argv[3]);
    const QString device = QString::fromLocal8Bit(argv[4]);
    RoadWindow *road = nullptr;
    WizardOptions options;
    options.logPath = dir + QStringLiteral("/child.log");
    options.crashReportPath = dir + QStringLiteral("/backtrace.log");
    options.lockPath = dir + QStringLiteral("/lock");
    options.makeWindow = [&road](const QString &logPath) {
        auto window = std::make_unique<RoadWindow>(logPath);
        road = window.get();
        return window;
    };
    options.beforeEventLoop = [&](MainWindow &) {
        // Should the worker's error come first after all, its box is answered.
        (new MessageBoxAnswerer)->setParent(road);
        if (!road->choose(configPath, device, QStringLiteral("1")))
            _exit(3);
        road->goTo(5);
        // Quit as well: should the worker's error box be open by then, closing
        // the window alone would not end the event loop.
        QTimer::singleShot(0, road, [] {
            for (QWidget *window : QApplication::topLevelWidgets())
                window->close();
            QCoreApplication::quit();
        });
    };
    return wizardMain(argc, argv, options);
}

bool sameIcon(const QIcon &icon, const char *resource)
{
    return icon.pixmap(16).toImage() == QIcon(QString::fromLatin1(resource)).pixmap(16).toImage();
}

} // namespace

Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestDoConfigPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_device;
    int m_runs = 0;

    QString logPath() { return m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)); }
    QString configPath() { return m_dir.filePath(QStringLiteral("network_config%1.xml").arg(m_runs)); }

    // Waits until the page has gone on to another page or closed the window.
    static bool waitForLeaving(RoadWindow &window, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return window.currentPageId() != 5 || !window.isVisible(); }, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        m_device = NmDouble::addEthernetDevice(QStringLiteral("eth0"), QStringLiteral("lo"), 100);
    }

    // Settings that stay wrong are listed with their icons; Fix is never
    // offered; Refresh checks again and, with nothing wrong, the page goes on.
    void fixPanelRowsThenRefresh()
    {
        NmDouble::setWirelessHardwareEnabled(false);
        Item item;
        item.attributes = "migration_behavior=\"0\" completion_behavior=\"3\"";
        item.body = "<endpoint_url>http://portal.test/welcome</endpoint_url>";
        item.sections = "<section id=\"0\">" + hardwareSwitchSetting("First", false)
                        + hardwareSwitchSetting("Second", true) + hardwareSwitchSetting("Third", false) + "</section>";
        StandInCommands commands;
        commands.add(QStringLiteral("xdg-open"), "echo \"$1\" >> " + m_dir.filePath("opened").toUtf8());

        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.goTo(5);
        Ui::MainWindow *ui = window.form();
        QVERIFY(QTest::qWaitFor([&] { return ui->processStack->currentIndex() == 10; }, 10000));

        QVERIFY(!ui->manualFix_fix_button->isEnabled());
        QVERIFY(ui->fixText->text().contains(QStringLiteral("You will need to manually fix these settings.")));
        QCOMPARE(ui->toFixTable->rowCount(), 3);
        const char *const icons[] = {":/images/images/fix_optional.gif", ":/images/images/fix_required.gif",
                                     ":/images/images/fix_optional.gif"};
        const QStringList texts = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
        for (int row = 0; row < 3; ++row) {
            QVERIFY2(sameIcon(ui->toFixTable->item(row, 0)->icon(), icons[row]), qPrintable(QString::number(row)));
            QCOMPARE(ui->toFixTable->item(row, 0)->text(), QString());
            QCOMPARE(ui->toFixTable->item(row, 1)->text(), texts[row]);
        }
        QCOMPARE(ui->toFixTable->columnWidth(0), 30);

        NmDouble::setWirelessHardwareEnabled(true);
        QTest::mouseClick(ui->manualFix_refresh, Qt::LeftButton);
        QVERIFY(waitForLeaving(window));
        // Completion 3 closes the wizard after opening the end point.
        QVERIFY(!window.isVisible());
        QTRY_COMPARE(readFile(m_dir.filePath("opened")), QByteArray("http://portal.test/welcome\n"));
    }

    // Where a pass with nothing wrong leads: migration, the completion
    // behaviours, and the next network item by the routing rule.
    void whereThePageLeads_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QList<Item>>("nextItems");
        QTest::addColumn<int>("nextPage");
        QTest::addColumn<bool>("revertShown");

        const QByteArray noMigration = "migration_behavior=\"0\" ";
        Item withMessage;
        withMessage.body = "<message>Read this first.</message>";
        Item credentialsFirst;
        credentialsFirst.profile = "show_pre_creds=\"1\"";
        Item plain;
        plain.attributes = "migration_behavior=\"0\"";
        QTest::newRow("migration 1") << QByteArray("migration_behavior=\"1\"") << QList<Item>() << 6 << true;
        QTest::newRow("unknown migration configures only")
            << QByteArray("migration_behavior=\"9\" completion_behavior=\"1\"") << QList<Item>() << 8 << true;
        QTest::newRow("completion 1") << noMigration + "completion_behavior=\"1\"" << QList<Item>() << 8 << true;
        QTest::newRow("completion 0") << noMigration + "completion_behavior=\"0\"" << QList<Item>() << 8 << false;
        QTest::newRow("completion 7") << noMigration + "completion_behavior=\"7\"" << QList<Item>() << 8 << false;
        QTest::newRow("4 on the last item") << noMigration + "completion_behavior=\"4\"" << QList<Item>() << 9
                                            << true;
        QTest::newRow("5 on the last item") << noMigration + "completion_behavior=\"5\"" << QList<Item>() << 9
                                            << true;
        QTest::newRow("4 to an item with a message")
            << noMigration + "completion_behavior=\"4\"" << QList<Item>{withMessage} << 3 << true;
        QTest::newRow("4 to an item asking for credentials")
            << noMigration + "completion_behavior=\"4\"" << QList<Item>{credentialsFirst} << 4 << true;
        QTest::newRow("5 to an item asking for credentials")
            << noMigration + "completion_behavior=\"5\"" << QList<Item>{credentialsFirst} << 4 << true;
        QTest::newRow("4 to a plain item") << noMigration + "completion_behavior=\"4\"" << QList<Item>{plain} << 5
                                           << true;
    }

    void whereThePageLeads()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QList<Item>, nextItems);
        QFETCH(int, nextPage);
        QFETCH(bool, revertShown);

        Item item;
        item.attributes = attributes;
        QList<Item> items{item};
        items += nextItems;
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document(items), m_device, QStringLiteral("1")));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));

        // A next item that goes to the configuration page makes a new one.
        QCOMPARE(window.pagesAfterStart().value(1), nextPage);
        QCOMPARE(window.form()->revert_label->isVisibleTo(window.form()->connected_page), revertShown);
        QCOMPARE(window.configuration()->m_migrate, nextPage == 6 ? 1 : 0);
        if (!nextItems.isEmpty() || nextPage == 9)
            QCOMPARE(window.configuration()->getNetworkIndex(), 1);
    }

    // Migration behaviour 2 goes on to authentication only when NetworkManager
    // knows an access point with the SSID the settings wrote.
    void ssidScan_data()
    {
        QTest::addColumn<QStringList>("accessPoints"); // empty: the Ethernet device, which has none to list
        QTest::addColumn<int>("nextPage");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("seen twice") << QStringList{"Campus", "Other", "Campus"} << 6 << "SSID name : Other";
        QTest::newRow("not seen") << QStringList{"Other"} << 8 << "Will configure only...";
        QTest::newRow("no access-point list") << QStringList() << 8 << "Error was : ";
    }

    void ssidScan()
    {
        QFETCH(QStringList, accessPoints);
        QFETCH(int, nextPage);
        QFETCH(QString, logLine);

        QString device = m_device;
        if (!accessPoints.isEmpty()) {
            device = NmDouble::addWifiDevice(QStringLiteral("wlan%1").arg(m_runs), QStringLiteral("lo"), 100);
            for (int i = 0; i < accessPoints.size(); ++i)
                NmDouble::addAccessPoint(device, QStringLiteral("ap%1x%2").arg(m_runs).arg(i), accessPoints[i], 0x200);
        }
        Item item;
        item.attributes = "migration_behavior=\"2\" completion_behavior=\"1\"";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), device, QStringLiteral("2")));
        window.configuration()->setSsid(QStringLiteral("Campus"));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));
        QCOMPARE(window.pagesAfterStart().value(1), nextPage);
        QVERIFY2(!window.logger()->getLines().filter(logLine).isEmpty(), qPrintable(logLine));
    }

    // The pre-configuration script runs before the check; its failure does
    // not stop the page.
    void failingScriptStillLeadsToTheCheck()
    {
        const QByteArray marker = m_dir.filePath(QStringLiteral("script-ran")).toUtf8();
        Item item;
        item.attributes = "migration_behavior=\"0\" completion_behavior=\"1\"";
        item.profileTexts = "<pre_transition_script>echo ran &gt;&gt; " + marker + "; exit 3</pre_transition_script>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.goTo(5);
        QCOMPARE(window.form()->configureWorkingText->text(), QStringLiteral("Executing pre configuration script..."));
        QVERIFY(waitForLeaving(window));
        QCOMPARE(window.currentPageId(), 8);
        QCOMPARE(readFile(QString::fromUtf8(marker)), QByteArray("ran\n"));
    }

    // Only the values put into the parameters are percent-encoded; the URL
    // decides between GET and POST; the behaviour and the status decide
    // whether the page goes on or hands a text to the credentials page.
    void registration_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("refusalOption");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("handOver"); // empty: registered, the page went on

        QTest::newRow("no parameters: GET") << "" << 0 << 200 << QByteArray() << QByteArray("GET /register ")
                                            << "";
        QTest::newRow("empty parameters: GET") << "?" << 0 << 200 << QByteArray() << QByteArray("GET /register ")
                                               << "";
        QTest::newRow("parameters: POST of the expanded text")
            << "?user=${USER_NAME}&amp;x=1" << 0 << 200 << QByteArray()
            << QByteArray("\r\n\r\nuser=a%2Bb%26c%3D%25&x=1") << "";
        QTest::newRow("behaviour 1 and 302 fails") << "" << 1 << 302 << QByteArray() << QByteArray("GET")
                                                   << "Found (302)";
        QTest::newRow("behaviour 0 and 500 goes on") << "" << 0 << 500 << QByteArray() << QByteArray("GET") << "";
        QTest::newRow("401 with the refusal option")
            << "" << 0 << 401 << QByteArray("<option id=\"416\">Not for you.</option>") << QByteArray("GET")
            << "Not for you.";
        QTest::newRow("401 without it") << "" << 0 << 401 << QByteArray() << QByteArray("GET")
                                        << "Unauthorized (401)";
    }

    void registration()
    {
        QFETCH(QString, query);
        QFETCH(int, behaviour);
        QFETCH(int, status);
        QFETCH(QByteArray, refusalOption);
        QFETCH(QByteArray, request);
        QFETCH(QString, handOver);

        LocalHttpServer server;
        QVERIFY(server.start());
        server.setResponse(QStringLiteral("/register"), {status, QByteArray(), {}, "answer", false});
        Item item;
        item.attributes = "migration_behavior=\"0\" completion_behavior=\"1\"";
        item.profile = "show_pre_creds=\"1\"";
        item.body = "<registration_url>" + server.url(QStringLiteral("/register")).toUtf8() + query.toUtf8()
                    + "</registration_url><registration_behavior>" + QByteArray::number(behaviour)
                    + "</registration_behavior>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}, refusalOption), m_device, QStringLiteral("1")));
        window.configuration()->setUserName(QStringLiteral("a+b&c=%"));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));

        QCOMPARE(server.requests().size(), 1);
        QVERIFY2(server.requests()[0].contains(request), server.requests()[0].constData());
        QCOMPARE(window.pagesAfterStart().value(1), handOver.isEmpty() ? 8 : 4);
        if (!handOver.isEmpty())
            QCOMPARE(window.standIn()->handedOver, handOver);
    }

    void unreachableRegistrationServer()
    {
        Item item;
        item.profile = "show_pre_creds=\"1\"";
        item.body = "<registration_url>http://127.0.0.1:1/register</registration_url>"
                    "<registration_behavior>1</registration_behavior>";
        const QString log = logPath();
        RoadWindow window(log);
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));
        QCOMPARE(window.currentPageId(), 4);
        QCOMPARE(window.standIn()->handedOver, QStringLiteral("Unable to contact the server."));
        // Port 1 of loopback refuses the connection; the log names that cause.
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Internal error : The server refused the connection. (1)"));
    }

    // A failed registration with the credentials page not in the way asks the
    // user: a refusal, and a server that stays silent, trickles its answer or
    // answers too much (unreachable within the deadline). The box offers
    // Retry, and the retried registration goes on.
    void registrationRetried_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<int>("result");
        QTest::newRow("refused") << LocalHttpServer::Response::answer(503) << 503;
        QTest::newRow("silent") << LocalHttpServer::Response::silence() << -1;
        QTest::newRow("trickling") << LocalHttpServer::Response::trickle(300, QByteArray(200, 'a')) << -1;
        QTest::newRow("huge") << LocalHttpServer::Response::huge(64 * 1024 * 1024) << -1;
    }

    void registrationRetried()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(int, result);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setResponses(QStringLiteral("/register"), {response, LocalHttpServer::Response::answer(200)});
        Item item;
        item.attributes = "migration_behavior=\"0\" completion_behavior=\"1\"";
        item.body = "<registration_url>" + server.url(QStringLiteral("/register")).toUtf8()
                    + "</registration_url><registration_behavior>1</registration_behavior>";
        MessageBoxAnswerer boxes;
        boxes.queue(QMessageBox::Retry);
        RoadWindow window(logPath());
        window.setRequestDeadline(800);
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));

        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Registration Error"));
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Unable to communicate with the registration server."));
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes()[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
        QVERIFY(window.logger()->getLines().contains(QStringLiteral("HTTP attempt returned result code %1").arg(result)));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(window.currentPageId(), 8);
    }

    void tlsRefusal_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QByteArray>("eap");
        QTest::addColumn<bool>("refused");
        QTest::newRow("11.10 TLS") << "11.10" << QByteArray("TLS") << true;
        QTest::newRow("12.04 TLS") << "12.04" << QByteArray("TLS") << false;
        QTest::newRow("10.10 TLS") << "10.10" << QByteArray("TLS") << false;
        QTest::newRow("11.10 tls") << "11.10" << QByteArray("tls") << false;
        QTest::newRow("11.10 TLS;PEAP") << "11.10" << QByteArray("TLS;PEAP") << false;
    }

    // A setting that stays wrong in section 0 keeps the worker from writing
    // the connection of section 1.
    void tlsRefusal()
    {
        QFETCH(QString, release);
        QFETCH(QByteArray, eap);
        QFETCH(bool, refused);

        Item item;
        item.attributes = "migration_behavior=\"0\" completion_behavior=\"1\"";
        item.sections = "<section id=\"0\"><setting id=\"40040\"><required_value>0</required_value></setting>"
                        "</section><section id=\"1\"><setting id=\"40013\"><additional_value>" + eap
                        + "</additional_value></setting></section>";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1"), release));
        window.goTo(5);
        if (refused) {
            QCOMPARE(window.currentPageId(), 13);
            return;
        }
        QVERIFY(window.logger()->getLines().filter(QStringLiteral("Starting settings check.")).size() == 1);
    }

    // A credentials-only pass is over once its check is done.
    void credentialsOnlyPassEnds()
    {
        Item item;
        item.attributes = "migration_behavior=\"1\"";
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.configuration()->setUpdateCredentialsOnly(true);
        window.goTo(5);
        QVERIFY(QTest::qWaitFor(
            [&] { return !window.logger()->getLines().filter(QStringLiteral("Settings checks are complete.")).isEmpty(); },
            10000));
        QVERIFY(!window.configuration()->getUpdateCredentialsOnly());
    }

    // Closing the wizard while the worker waits for its error to be shown (or
    // is about to) must not leave the window waiting for the worker for ever.
    void closingDuringTheErrorHandshake()
    {
        Item item;
        item.sections = "<section id=\"0\"><setting id=\"not-a-number\"/></section>";
        auto *window = new RoadWindow(logPath());
        QVERIFY(window->start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window->goTo(5);
        QElapsedTimer timer;
        timer.start();
        delete window;
        QVERIFY(timer.elapsed() < 5000);
    }

    // Closing the wizard while a worker of the page runs, through the
    // program's own entry: the process ends without waiting for the worker,
    // also when the worker waits for the page to answer it.
    void closingWhileAWorkerRuns_data()
    {
        QTest::addColumn<QByteArray>("sections");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("waitLine");
        QTest::newRow("settings error hand-shake")
            << QByteArray("<section id=\"0\"><setting id=\"not-a-number\"/></section>") << QByteArray()
            << QString();
        QTest::newRow("pre-configuration script") << QByteArray() << QByteArray("sleep 1")
                                                  << "The window is closed; ending a configuration script.";
    }

    void closingWhileAWorkerRuns()
    {
        QFETCH(QByteArray, sections);
        QFETCH(QByteArray, script);
        QFETCH(QString, waitLine);
        Item item;
        item.sections = sections;
        if (!script.isEmpty())
            item.profileTexts = "<pre_transition_script>" + script + "</pre_transition_script>";
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("network_config.xml"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document({item}));
        file.close();

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(CloseChild), dir.path(), config, m_device});
        const bool ended = child.waitForFinished(15000);
        if (!ended)
            child.kill();
        const QByteArray log = readFile(dir.filePath(QStringLiteral("child.log")));
        QVERIFY2(ended, "the process outlived its window:\n" + log);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(log.contains("Moving to widget 5."));
        if (!waitLine.isEmpty())
            QVERIFY2(log.contains(waitLine.toUtf8()), log.constData());
    }

    // The error box while the worker runs: the worker goes on once it is closed.
    void settingErrorIsShownAndAnswered()
    {
        Item item;
        item.attributes = "migration_behavior=\"1\"";
        item.sections = "<section id=\"0\"><setting id=\"not-a-number\"/></section>";
        MessageBoxAnswerer boxes;
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        window.goTo(5);
        QVERIFY(waitForLeaving(window));
        QCOMPARE(boxes.describe().trimmed(),
                 QStringLiteral("Error Converting String: Unable to convert the string in the setting ID to an "
                                "integer value!"));
        QCOMPARE(window.currentPageId(), 6);
    }

    // An EAP-TLS profile on 11.10 ends on the wizard's own internal-error
    // page: its explanation on the failure panel, without the retry button
    // and the change-credentials link of the pages that share the panel, and
    // no way on but the menus.
    void internalErrorPage()
    {
        Item item;
        item.sections = "<section id=\"1\"><setting id=\"40013\"><additional_value>TLS</additional_value></setting>"
                        "</section>";
        RoadWindow window(logPath());
        window.standInIds.remove(13);
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1"), QStringLiteral("11.10")));
        Ui::MainWindow *ui = window.form();
        ui->failed_retry_button->show();
        ui->change_upw_link->show();
        window.goTo(1);
        window.standIn()->finish(5);

        QCOMPARE(window.currentPageId(), 13);
        QVERIFY(!window.standIn());
        QCOMPARE(ui->processStack->currentIndex(), 11);
        QCOMPARE(ui->failure_label->text(),
                 QStringLiteral("On Ubuntu 11.10, Network Manager has a bug that causes the 'NetworkManager' process "
                                "to crash if an attempt to configure TLS is made.  Because of this, TLS "
                                "configurations are not supported on this version of Ubuntu."));
        QVERIFY(!ui->failed_retry_button->isVisibleTo(ui->attemptFailedPage));
        QVERIFY(!ui->change_upw_link->isVisibleTo(ui->attemptFailedPage));
        // Page 1 was on the back list when page 5 was made.
        QVERIFY(window.backList().isEmpty());
        QTest::qWait(100);
        QCOMPARE(window.pagesAfterStart(), (QList<int>{1, 5, 13}));

        ui->actionStart_Over->trigger();
        QCOMPARE(window.currentPageId(), 1);
    }

    // Cancel in that box ends the program at once with status 0, before any
    // settings are touched (in a child).
    void registrationErrorBoxCancel()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setResponse(QStringLiteral("/register"), LocalHttpServer::Response::answer(401));
        const QString log = m_dir.filePath(QStringLiteral("cancel.log"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(RegistrationCancelChild), server.url(QStringLiteral("/register")), m_device,
                     log});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(output, QByteArray("Registration Error: Unable to communicate with the registration server.\n"));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray lines = readFile(log);
        QVERIFY(lines.contains("User clicked 'Cancel' on the registration error."));
        QVERIFY(!lines.contains("Starting settings check."));
    }

    // The settings worker could not write the connection: the failure panel,
    // without retry or change of credentials, and the page stays there. The
    // keyring sentence is added only when the keyring could not be used.
    void failurePanelAfterACriticalError_data()
    {
        QTest::addColumn<bool>("keyringValid");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("Brightharbour was unable to configure Network Manager with the required "
                                              "network settings.\n\nPlease verify that Network Manager is running "
                                              "correctly.\n");
        QTest::newRow("keyring usable") << true << failed;
        QTest::newRow("keyring unavailable")
            << false
            << failed + QStringLiteral("\nError : The keyring is unavailable.  Please reboot your machine and run the "
                                       "wizard again.");
    }

    void failurePanelAfterACriticalError()
    {
        QFETCH(bool, keyringValid);
        QFETCH(QString, text);

        Item item;
        item.attributes = "migration_behavior=\"1\"";
        item.sections = ConnectionSection;
        RoadWindow window(logPath());
        QVERIFY(window.start(configPath(), document({item}), m_device, QStringLiteral("1")));
        // Nothing tested the keyring on this generation unless the row says so.
        if (!keyringValid)
            window.configuration()->setKeyringValid(false);
        Ui::MainWindow *ui = window.form();
        ui->failed_retry_button->show();
        ui->change_upw_link->show();
        // Refused, and refused again on the worker's one retry.
        for (int i = 0; i < 2; ++i)
            NmDouble::failNext(Service::Manager, QStringLiteral("AddConnection"),
                               QStringLiteral("org.freedesktop.NetworkManager.Settings.Failed"), QStringLiteral("refused"));
        window.goTo(5);
        QVERIFY(QTest::qWaitFor([&] { return ui->processStack->currentIndex() == 11; }, 10000));

        QCOMPARE(ui->failure_label->text(), text);
        QVERIFY(!ui->failed_retry_button->isVisibleTo(ui->attemptFailedPage));
        QVERIFY(!ui->change_upw_link->isVisibleTo(ui->attemptFailedPage));
        QTest::qWait(100);
        QCOMPARE(window.pagesAfterStart(), QList<int>{5});
        QCOMPARE(window.currentPageId(), 5);
    }
};

// The child of registrationErrorBoxCancel: a registration refused with the
// credentials page not in the way, answered Cancel.
int registrationCancelChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    MessageBoxAnswerer boxes;
    boxes.setEcho(true);
    boxes.queue(QMessageBox::Cancel);
    Item item;
    item.body = "<registration_url>" + QByteArray(argv[2]) + "</registration_url>";
    RoadWindow window(QString::fromLocal8Bit(argv[4]));
    if (!window.start(dir.filePath(QStringLiteral("network_config.xml")), document({item}),
                      QString::fromLocal8Bit(argv[3]), QStringLiteral("1")))
        return 1;
    window.goTo(5);
    QTest::qWait(20000);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], RegistrationCancelChild) == 0)
        return registrationCancelChild(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], CloseChild) == 0)
        return closeOnThePage(argc, argv);
    QApplication application(argc, argv);
    TestDoConfigPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_doconfigpage.moc"
