// Client-certificate enrollment end to end, against a real NetworkManager and
// a wired EAP-TLS authenticator (tests/support/with-real-nm --dot1x-tls): the
// settings worker runs the wired EAP-TLS profile of the fixtures, whose
// enrollment server (local, on loopback) signs the request with the CA that
// hostapd trusts, and writes the connection; the test activates it. A
// certificate signed by another CA is refused by the authenticator.
//
// The key's password is an agent-owned secret, which NetworkManager hands to
// the desktop's secret agent when the connection is added and asks back for
// at activation; a small agent in the test plays that part.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/FixtureConfigs.h"
#include "support/LocalHttpServer.h"
#include "support/RealNmDevice.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint Activated = 100;

} // namespace

// Keeps the secrets NetworkManager asks it to save and gives them back, as a
// desktop's keyring-backed agent does.
class KeyringAgent : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.SecretAgent")

public:
    QMap<QString, NmSettingsMap> saved;

public slots:
    NmSettingsMap GetSecrets(const NmSettingsMap &, const QDBusObjectPath &path, const QString &settingName,
                             const QStringList &, uint)
    {
        NmSettingsMap secrets;
        secrets.setGroup(settingName, saved.value(path.path()).group(settingName));
        return secrets;
    }
    void CancelGetSecrets(const QDBusObjectPath &, const QString &) {}
    void SaveSecrets(const NmSettingsMap &connection, const QDBusObjectPath &path) { saved[path.path()] = connection; }
    void DeleteSecrets(const NmSettingsMap &, const QDBusObjectPath &path) { saved.remove(path.path()); }
};

class TestEnrollmentRealNm : public QObject
{
    Q_OBJECT

private:
    // The fixture's wired EAP-TLS profile with the harness's CA and the local
    // enrollment server.
    bool writeProfile(const QString &path)
    {
        QByteArray xml =
            FixtureConfigs::trustingCa(QStringLiteral("wired-eap-tls"), RealNmDevice::env("BH_REALNM_CA_CERT"));
        const QByteArray enrollUrl = "https://enroll.example.edu/cgi-bin/enroll";
        if (!xml.contains(enrollUrl))
            return false;
        xml.replace(enrollUrl, m_server.url(QStringLiteral("/cgi-bin/enroll")).toUtf8());
        return writeFile(path, xml);
    }

    // One worker run over the profile; the new connection's path, or empty
    // when the run did not write one.
    QString runWorker(QStringList *log)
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
        configuration.setDevicePath(RealNmDevice::env("BH_REALNM_DEVICE_PATH"));
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setUserName(QStringLiteral("alice"));
        configuration.setPassword(QStringLiteral("secret"));

        CheckSettings worker(&logger, &parser, &configuration, 0);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        if (!finished.wait(30000))
            return QString();
        *log = logger.getLines();
        if (!worker.getProblems().isEmpty() || worker.m_criticalError
            || configuration.getNetworkSecrets().clientCertificatePath.isEmpty())
            return QString();
        return configuration.getNewConnectionPath();
    }

    QTemporaryDir m_home;
    LocalHttpServer m_server;
    KeyringAgent m_agent;

private slots:
    void initTestCase()
    {
        if (RealNmDevice::env("BH_REALNM_DOT1X_TLS") != QLatin1String("1"))
            QSKIP("needs tests/support/with-real-nm --dot1x-tls");
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        QVERIFY(m_server.start());
        QVERIFY(writeProfile(m_home.filePath("network_config.xml")));

        NmSettingsMap::registerType();
        QDBusConnection bus = QDBusConnection::systemBus();
        QVERIFY(bus.registerObject("/org/freedesktop/NetworkManager/SecretAgent", &m_agent,
                                   QDBusConnection::ExportAllSlots));
        QDBusMessage reg = QDBusMessage::createMethodCall(NmService, "/org/freedesktop/NetworkManager/AgentManager",
                                                          "org.freedesktop.NetworkManager.AgentManager", "Register");
        reg.setArguments({QStringLiteral("org.brightharbour.test.agent")});
        const QDBusMessage reply = bus.call(reg);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    void enrolledCertificateAuthenticates()
    {
        m_server.setResponse(QStringLiteral("/cgi-bin/enroll"), LocalHttpServer::Response());
        m_server.setSigning(QStringLiteral("/cgi-bin/enroll"), RealNmDevice::env("BH_REALNM_CA_CERT"), RealNmDevice::env("BH_REALNM_CA_KEY"));

        QStringList log;
        const QString path = runWorker(&log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(RealNmDevice::activate(path));

        QElapsedTimer timer;
        timer.start();
        while (RealNmDevice::state() != Activated && timer.elapsed() < 30000)
            QTest::qWait(200);
        QCOMPARE(RealNmDevice::state(), Activated);
        QCOMPARE(RealNmDevice::hostapdEvents("CTRL-EVENT-EAP-SUCCESS"), 1);
        // The key's password reached the agent, not NetworkManager's files.
        QVERIFY(!m_agent.saved.isEmpty());
    }

    // A new run enrolls again, this time signed by a CA the authenticator
    // does not trust.
    void foreignCertificateRefused()
    {
        TestCa foreign(QStringLiteral("Foreign CA"));
        QVERIFY(foreign.isValid());
        m_server.setResponse(QStringLiteral("/cgi-bin/enroll"), LocalHttpServer::Response());
        m_server.setSigning(QStringLiteral("/cgi-bin/enroll"), foreign.certificatePath(), foreign.keyPath());

        const int failuresBefore = RealNmDevice::hostapdEvents("CTRL-EVENT-EAP-FAILURE");
        QStringList log;
        const QString path = runWorker(&log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(RealNmDevice::activate(path));

        QElapsedTimer timer;
        timer.start();
        while (RealNmDevice::hostapdEvents("CTRL-EVENT-EAP-FAILURE") == failuresBefore && timer.elapsed() < 30000)
            QTest::qWait(200);
        QVERIFY(RealNmDevice::hostapdEvents("CTRL-EVENT-EAP-FAILURE") > failuresBefore);
        QCOMPARE(RealNmDevice::hostapdEvents("CTRL-EVENT-EAP-SUCCESS"), 1);
        QVERIFY(RealNmDevice::state() != Activated);
    }
};

QTEST_GUILESS_MAIN(TestEnrollmentRealNm)
#include "tst_enrollment_realnm.moc"
