// The settings worker on a release below 11.1 with its own writer: the
// connection goes to the session's real GConf and keyring, the older
// generation's user settings double (with its GConf bridge) announces it,
// and the worker finds it.

#include "core/config/Configuration.h"
#include "desktop/GConfWriter.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/PageStandIn.h"
#include "support/DesktopSession.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDir>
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

private slots:
    void initTestCase()
    {
        if (!DesktopSession::active())
            QSKIP("needs the private session of with-desktop-session");
        qRegisterMetaType<QDBusObjectPath>();
    }

    void writesThroughGConfAndKeyring()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("tmp"));
        // The keyring check looks for a keyring file of $USER in a directory of
        // the test's own; no network applet is started.
        QFile keyring(tmp.filePath("tmp/keyring-test"));
        QVERIFY(keyring.open(QIODevice::WriteOnly));
        keyring.close();
        qputenv("USER", QFileInfo(keyring.fileName()).owner().toLocal8Bit());
        QFile release(tmp.filePath("lsb-release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.write("DISTRIB_ID=Fedora\nDISTRIB_RELEASE=38\n");
        release.close();
        SystemUtils::Paths paths;
        paths.lsbRelease = release.fileName();
        paths.osRelease = tmp.filePath("os-release");
        paths.tmpDir = tmp.filePath("tmp") + "/";

        ParsedConfig config(Profile);
        QVERIFY(config.ok);
        Configuration configuration(&config.logger);
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("10.04"));
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setUserName(QStringLiteral("alice"));
        configuration.setPassword(QStringLiteral("s3cr$t \"`x`\""));

        CheckSettings worker(&config.logger, &config.document, &configuration, 0);
        worker.setSystemPaths(paths);
        worker.setWaitTimes(5000, 20);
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
};

QTEST_GUILESS_MAIN(TestGConfWorker)
#include "tst_gconfworker.moc"
