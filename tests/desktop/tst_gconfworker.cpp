// The settings worker on a release below 11.1 with its own writer: the
// connection goes to the session's real GConf and keyring, the older
// generation's user settings double (with its GConf bridge) announces it,
// and the worker finds it.

#include "core/config/Configuration.h"
#include "desktop/GConfEntryList.h"
#include "desktop/GConfWriter.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/PageStandIn.h"
#include "support/DesktopSession.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Service = NmDouble::Service;

namespace {

const QByteArray Profile = configWithItems(
    "<network_item><name>Net</name><profiles><profile><name>P</name><sections><section id=\"1\">"
    "<setting id=\"40043\" is_required=\"true\"><incorrect_text>name</incorrect_text>"
    "<additional_value>Campus Wired</additional_value></setting>"
    "<setting id=\"40013\" is_required=\"true\"><incorrect_text>eap</incorrect_text>"
    "<additional_value>PEAP</additional_value></setting>"
    "</section></sections></profile></profiles></network_item>");

} // namespace

class TestGConfWorker : public QObject
{
    Q_OBJECT

private:
    // A run on release 10.04 of a wired PEAP profile whose connection-name
    // setting makes the worker write through GConf and the keyring.
    struct Run
    {
        Run() : config(Profile), configuration(&config.logger) {}
        QTemporaryDir tmp;
        SystemUtils::Paths paths;
        ParsedConfig config;
        Configuration configuration;
    };

    static bool prepare(Run &run)
    {
        QTemporaryDir &tmp = run.tmp;
        if (!QDir(tmp.path()).mkpath("tmp"))
            return false;
        // The keyring check looks for a keyring file of $USER in a directory of
        // the test's own; no network applet is started.
        QFile keyring(tmp.filePath("tmp/keyring-test"));
        if (!keyring.open(QIODevice::WriteOnly))
            return false;
        keyring.close();
        qputenv("USER", QFileInfo(keyring.fileName()).owner().toLocal8Bit());
        QFile release(tmp.filePath("lsb-release"));
        if (!release.open(QIODevice::WriteOnly))
            return false;
        release.write("DISTRIB_ID=Fedora\nDISTRIB_RELEASE=38\n");
        release.close();
        run.paths.lsbRelease = release.fileName();
        run.paths.osRelease = tmp.filePath("os-release");
        run.paths.tmpDir = tmp.filePath("tmp") + "/";

        Configuration &configuration = run.configuration;
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("10.04"));
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setUserName(QStringLiteral("alice"));
        configuration.setPassword(QStringLiteral("s3cr$t \"`x`\""));
        return run.config.ok;
    }

private slots:
    void initTestCase()
    {
        if (!DesktopSession::active())
            QSKIP("needs the private session of with-desktop-session");
        qRegisterMetaType<QDBusObjectPath>();
    }

    void writesThroughGConfAndKeyring()
    {
        Run run;
        QVERIFY(prepare(run));
        ParsedConfig &config = run.config;
        Configuration &configuration = run.configuration;
        const SystemUtils::Paths &paths = run.paths;

        CheckSettings worker(&config.logger, &config.document, &configuration, 0);
        worker.setSystemPaths(paths);
        // A wait far longer than the work, so that a failure after it cannot
        // pass for one at once on a busy machine.
        worker.setWaitTimes(20000, 20);
        PageStandIn page(&configuration, &worker);
        const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManagerSettings");
        const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManagerSettings");
        QVERIFY(QDBusConnection::systemBus().connect(NmDouble::serviceName(Service::UserSettings), settingsPath,
                                                     settingsInterface, QStringLiteral("NewConnection"), &page,
                                                     SLOT(newConnection(QDBusObjectPath))));

        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        QVERIFY(finished.wait(30000) || worker.isFinished());

        const QStringList log = config.logLines();
        QVERIFY2(!worker.m_criticalError, qPrintable(log.join('\n')));
        QVERIFY2(worker.getProblems().isEmpty(), qPrintable(log.join('\n')));
        // The writer's working files were tested before the name was set.
        for (const QString &file : GConfWriter(&config.logger).workingFiles())
            QVERIFY2(log.contains("'" + file + "' is readable."), qPrintable(file));

        // Announced by the user settings service, with the uuid the worker kept.
        const QString path = configuration.getNewConnectionPath();
        QVERIFY(path.startsWith(settingsPath + "/"));
        const NmDouble::SettingsMap saved = NmDouble::savedSettings(Service::UserSettings, path);
        const QString uuid = configuration.getConnectionUuid();
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(saved["connection"].value("uuid").toString(), uuid);
        QCOMPARE(saved["connection"].value("id").toString(), QStringLiteral("Campus Wired"));
        QCOMPARE(saved["802-1x"].value("identity").toString(), QStringLiteral("alice"));
        QCOMPARE(saved["802-1x"].value("eap").toStringList(), QStringList{"peap"});
        QVERIFY(configuration.getKeyringValid());
        QVERIFY(!configuration.getUsesPsk());

        QCOMPARE(DesktopSession::lookupSecret(
                     {{"connection-uuid", uuid}, {"setting-name", "802-1x"}, {"setting-key", "password"}}),
                 configuration.getPassword().toUtf8());
    }

    // A locked keyring refuses the secret: the writer says so, and the worker
    // fails at once with a keyring message instead of waiting half a minute
    // for a connection that was never written. Last, as the keyring stays
    // locked.
    void lockedKeyringFailsAtOnce()
    {
        Run run;
        QVERIFY(prepare(run));
        QVERIFY(DesktopSession::clear(QStringLiteral("/system/networking/connections")));
        QVERIFY(DesktopSession::lockKeyring());

        CheckSettings worker(&run.config.logger, &run.config.document, &run.configuration, 0);
        worker.setSystemPaths(run.paths);
        // A wait far longer than the work, so that a failure after it cannot
        // pass for one at once on a busy machine.
        worker.setWaitTimes(20000, 20);
        QStringList errors;
        connect(&worker, &CheckSettings::errorSignal, this, [&](const QString &header, const QString &text) {
            errors << header << text;
            worker.continueAfterError();
        });
        QElapsedTimer timer;
        timer.start();
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        QVERIFY(finished.wait(60000) || worker.isFinished());

        const QStringList log = run.config.logLines();
        QVERIFY2(timer.elapsed() < 20000, qPrintable(log.join('\n')));
        QVERIFY(worker.m_criticalError);
        QCOMPARE(errors.value(0), QStringLiteral("Keyring"));
        QVERIFY(errors.value(1).contains("keyring is unlocked"));
        QVERIFY(log.contains(QStringLiteral("Error creating password!!  Error : 256")));
        QVERIFY(!log.contains("Doing a manual search for the connection. (Every 5 seconds.)"));
        QVERIFY(DesktopSession::dump(QStringLiteral("/system/networking/connections")).getEntries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGConfWorker)
#include "tst_gconfworker.moc"
