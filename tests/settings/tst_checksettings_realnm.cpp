// End to end against a real NetworkManager with a wired 802.1X authenticator
// (tests/support/with-real-nm --dot1x): the settings worker checks the wired
// PEAP profile of the fixtures, adapted to the harness's CA and user, and
// writes its connection; the test activates it. The right password gets the
// interface its address; a wrong one is refused by the authenticator.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint Activated = 100;

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Plain messages rather than QDBusInterface, whose introspected meta-objects
// stay cached for the life of the connection.
uint deviceState()
{
    QDBusMessage get = QDBusMessage::createMethodCall(NmService, env("BH_REALNM_DEVICE_PATH"),
                                                      "org.freedesktop.DBus.Properties", "Get");
    get.setArguments({"org.freedesktop.NetworkManager.Device", "State"});
    const QDBusReply<QDBusVariant> reply = QDBusConnection::systemBus().call(get);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
}

QString interfaceAddress()
{
    QProcess ip;
    ip.start("ip", {"-n", env("BH_REALNM_CLIENT_NETNS"), "-4", "-o", "addr", "show", "dev", env("BH_REALNM_IFACE")});
    ip.waitForFinished(5000);
    const QRegularExpressionMatch match =
        QRegularExpression("inet (\\d+\\.\\d+\\.\\d+\\.\\d+)/").match(QString::fromLatin1(ip.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

class TestCheckSettingsRealNm : public QObject
{
    Q_OBJECT

private:
    // The fixture's wired PEAP profile with the harness's CA in place of the
    // fixture's own.
    bool writeProfile(const QString &path)
    {
        QByteArray xml = readFile(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/wired-peap/network_config.xml"));
        const QByteArray ca = readFile(env("BH_REALNM_CA_CERT")).trimmed();
        const int start = xml.indexOf("<unenforced_value>");
        const int end = xml.indexOf("</unenforced_value>");
        if (xml.isEmpty() || ca.isEmpty() || start < 0 || end < start)
            return false;
        xml.replace(start, end - start, "<unenforced_value>" + ca);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
    }

    // One worker run over the profile with these credentials; the new
    // connection's path, or empty when the run did not write one.
    QString runWorker(const QString &password, QStringList *log)
    {
        Logger logger(m_home.filePath("run.log"));
        XMLConfigParser parser(&logger);
        if (!parser.parse(m_home.filePath("network_config.xml")))
            return QString();
        Configuration configuration(&logger);
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("22.04"));
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        // The harness's veth is not an Ethernet device type, so the interface
        // is chosen directly instead of by auto-detection.
        configuration.setDevicePath(env("BH_REALNM_DEVICE_PATH"));
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setUserName(env("BH_REALNM_EAP_USER"));
        configuration.setPassword(password);

        CheckSettings worker(&logger, &parser, &configuration, 0);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        if (!finished.wait(30000))
            return QString();
        *log = logger.getLines();
        if (!worker.getProblems().isEmpty() || worker.m_criticalError)
            return QString();
        return configuration.getNewConnectionPath();
    }

    static bool activate(const QString &connectionPath)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(NmService, "/org/freedesktop/NetworkManager", NmService,
                                                           "ActivateConnection");
        call.setArguments({QVariant::fromValue(QDBusObjectPath(connectionPath)),
                           QVariant::fromValue(QDBusObjectPath(env("BH_REALNM_DEVICE_PATH"))),
                           QVariant::fromValue(QDBusObjectPath("/"))});
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        if (env("BH_REALNM_DOT1X") != QLatin1String("1"))
            QSKIP("needs tests/support/with-real-nm --dot1x");
        QVERIFY(m_home.isValid());
        // The root certificate is installed under the home directory.
        qputenv("HOME", m_home.path().toLocal8Bit());
        QVERIFY(writeProfile(m_home.filePath("network_config.xml")));
    }

    void rightPasswordGetsAddress()
    {
        QStringList log;
        const QString path = runWorker(env("BH_REALNM_EAP_PASSWORD"), &log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(activate(path));

        QElapsedTimer timer;
        timer.start();
        while (deviceState() != Activated && timer.elapsed() < 30000)
            QTest::qWait(200);
        QCOMPARE(deviceState(), Activated);
        QVERIFY(readFile(env("BH_REALNM_HOSTAPD_LOG")).contains("CTRL-EVENT-EAP-SUCCESS"));
        QString address;
        while ((address = interfaceAddress()).isEmpty() && timer.elapsed() < 30000)
            QTest::qWait(200);
        QVERIFY2(address.startsWith(QLatin1String("192.0.2.")), qPrintable(address));
    }

    // The second run finds the first run's connection by its name and
    // replaces it; the authenticator refuses the wrong password.
    void wrongPasswordRefused()
    {
        const int failuresBefore = readFile(env("BH_REALNM_HOSTAPD_LOG")).count("CTRL-EVENT-EAP-FAILURE");
        QStringList log;
        const QString path = runWorker(QStringLiteral("not-the-password"), &log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(activate(path));

        QElapsedTimer timer;
        timer.start();
        while (readFile(env("BH_REALNM_HOSTAPD_LOG")).count("CTRL-EVENT-EAP-FAILURE") == failuresBefore
               && timer.elapsed() < 30000)
            QTest::qWait(200);
        QVERIFY(readFile(env("BH_REALNM_HOSTAPD_LOG")).count("CTRL-EVENT-EAP-FAILURE") > failuresBefore);
        QVERIFY(deviceState() != Activated);
    }
};

QTEST_GUILESS_MAIN(TestCheckSettingsRealNm)
#include "tst_checksettings_realnm.moc"
