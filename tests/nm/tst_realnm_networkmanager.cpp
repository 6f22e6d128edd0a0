// The NetworkManager service object against a real NetworkManager (run under
// tests/support/with-real-nm, inside its client network namespace): every kind
// of connection the settings map builds is accepted and reads back as written,
// updates and deletes take effect, the managed device is listed with its
// properties, and a wired connection activates and gets its DHCP address.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NMManager09.h"
#include "networkmanager/NMSettings09.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"

#include "support/TestCa.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString ConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
// The newer generation, without PolicyKit; 13.1 also adds the authentication algorithm.
constexpr float Release = 13.1f;
constexpr uint WindowId = 1;
constexpr uint DeviceActivated = 100;
constexpr uint DeviceDisconnected = 30;

// Talks to the saved connection directly, not through the NetworkManager class, so what the tests
// read back does not depend on the code they check. Blocks for the reply; a failure comes back as
// an ErrorMessage.
QDBusMessage callConnection(const QString &path, const QString &method, const QList<QVariant> &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(NmService, path, ConnectionInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call);
}

// A saved connection's dictionary as NetworkManager returns it.
NmSettingsMap savedSettings(const QString &path)
{
    NmSettingsMap settings;
    const QDBusMessage reply = callConnection(path, QStringLiteral("GetSettings"));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().first().value<QDBusArgument>() >> settings;
    return settings;
}

// NetworkManager leaves secrets out of GetSettings, so they are asked for group by group. The
// answer has the same nested shape, from which the one group is taken; after a failed call the map
// it is taken from is empty.
QVariantMap savedSecrets(const QString &path, const QString &group)
{
    NmSettingsMap secrets;
    const QDBusMessage reply = callConnection(path, QStringLiteral("GetSecrets"), {group});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().first().value<QDBusArgument>() >> secrets;
    return secrets.group(group);
}

QStringList listConnections()
{
    NMSettings09 settings(NmService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                          QDBusConnection::systemBus(), nullptr);
    QStringList paths;
    for (const QDBusObjectPath &path : settings.ListConnections().value())
        paths.append(path.path());
    return paths;
}

// Values NetworkManager keeps but reports only as secrets.
bool isSecret(const QString &key)
{
    // These keys are passed over when sent and saved values are compared. A further secret key
    // that buildNmSettings() writes has to be added here, or addedConnectionReadsBack reports it
    // as missing.
    return key == QLatin1String("password") || key == QLatin1String("psk")
           || key == QLatin1String("private-key-password");
}

} // namespace

// The certificates are made once and shared by the whole run, whereas each test, and each data
// row, gets its own log directory, logger and configuration. The tests share one NetworkManager
// and one device, so a test that adds a connection also deletes it at its end.
class TestRealNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceAndManagerProperties();
    void addedConnectionReadsBack_data();
    void addedConnectionReadsBack();
    void updateAndDelete();
    void updateSavedConnectionKeepsEverythingElse();
    void wiredConnectionActivatesWithAddress();

private:
    ConnectionSettings wiredConnection(const QString &id) const;

    QTemporaryDir m_certificates;
    QString m_devicePath;
    QString m_interface;
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<Configuration> m_configuration;
};

void TestRealNetworkManager::initTestCase()
{
    // The object path and interface name of the managed device come from the environment. Without
    // both there is nothing to test against, and a failure in initTestCase stops the other tests
    // from running.
    m_devicePath = qEnvironmentVariable("BH_REALNM_DEVICE_PATH");
    m_interface = qEnvironmentVariable("BH_REALNM_IFACE");
    QVERIFY2(!m_devicePath.isEmpty() && !m_interface.isEmpty(), "run this test under tests/support/with-real-nm");
    QVERIFY(m_certificates.isValid());

    // A CA and a client certificate signed by it (DER).
    const QString dir = m_certificates.path() + '/';
    QVERIFY(TestCa::runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "ca.key", "-out",
                                dir + "ca.pem", "-days", "2", "-subj", "/CN=bh-test-ca"}));
    QVERIFY(TestCa::runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "client.key", "-out",
                                dir + "client.csr", "-subj", "/CN=alice"}));
    // The request made above is signed with the CA's key. The client key stays unencrypted here;
    // the EAP-TLS row writes its own encrypted copy.
    QVERIFY(TestCa::runOpenssl({"x509", "-req", "-in", dir + "client.csr", "-CA", dir + "ca.pem", "-CAkey",
                                dir + "ca.key", "-CAcreateserial", "-days", "2", "-outform", "DER", "-out",
                                dir + "client.der"}));
}

void TestRealNetworkManager::init()
{
    m_logDir = std::make_unique<QTemporaryDir>();
    m_logger = std::make_unique<Logger>(m_logDir->filePath(QStringLiteral("test.log")));
    m_configuration = std::make_unique<Configuration>(m_logger.get());
}

void TestRealNetworkManager::cleanup()
{
    // The log has to be printed before the logger is reset below. The resets then go from the user
    // to the used, with the directory last, because the log file lies in it.
    if (QTest::currentTestFailed()) {
        for (const QString &line : m_logger->getLines())
            qWarning("log: %s", qPrintable(line));
    }
    m_configuration.reset();
    m_logger.reset();
    m_logDir.reset();
}

// The base of every connection added here; Wi-Fi tests put an SSID and whatever security they need
// on top. Autoconnect is off so that NetworkManager does not bring a connection up by itself,
// which would take the device out of the disconnected state before a test asks for it.
ConnectionSettings TestRealNetworkManager::wiredConnection(const QString &id) const
{
    ConnectionSettings settings;
    settings.setOsVersion(Release);
    settings.setId(id);
    settings.setAutoconnect(false);
    return settings;
}

void TestRealNetworkManager::deviceAndManagerProperties()
{
    NetworkManager networkManager(m_logger.get());
    std::unique_ptr<QStringList> devices(networkManager.getDevices());
    QVERIFY(devices);
    QVERIFY2(devices->contains(m_devicePath), qPrintable(devices->join(' ')));

    NMDevice device(NmService, m_devicePath, QDBusConnection::systemBus(), nullptr);
    QCOMPARE(device.interfaceName(), m_interface);
    // A veth pair is a device type of its own (20), not Ethernet (1).
    QCOMPARE(device.deviceType(), 20u);
    QCOMPARE(device.managed(), true);
    QCOMPARE(device.state(), DeviceDisconnected);
    QCOMPARE(device.driver(), QStringLiteral("veth"));

    NMManager manager(NmService, QStringLiteral("/org/freedesktop/NetworkManager"), QDBusConnection::systemBus(),
                      nullptr);
    QDBusPendingReply<uint> state = manager.state();
    // isError() does not wait for the reply, so without this a failure could go unnoticed at the
    // next check.
    state.waitForFinished();
    QVERIFY2(!state.isError(), qPrintable(state.error().message()));
    // 20 is the lowest state of a running, awake manager on the newer scale; 0 is unknown and 10
    // is asleep.
    QVERIFY(state.value() >= 20);
    QCOMPARE(manager.stateProperty(), state.value());
    QVERIFY(manager.activeConnections().isEmpty());
}

void TestRealNetworkManager::addedConnectionReadsBack_data()
{
    // The test takes the kind apart by its beginning and end: wired-peap and wifi-peap share the
    // PEAP settings, and the wifi prefix adds key management.
    QTest::addColumn<QString>("kind");
    QTest::newRow("wired 802.1X PEAP") << "wired-peap";
    QTest::newRow("Wi-Fi PEAP") << "wifi-peap";
    QTest::newRow("Wi-Fi EAP-TLS") << "wifi-tls";
    QTest::newRow("WPA-Personal") << "wpa-psk";
    QTest::newRow("open") << "open";
}

void TestRealNetworkManager::addedConnectionReadsBack()
{
    QFETCH(QString, kind);

    ConnectionSettings settings = wiredConnection("bh-" + kind);
    // The wired row goes without an SSID. The open row gets bh-ssid-open and nothing more: it
    // takes none of the branches below and stays without key management.
    if (kind != "wired-peap")
        settings.setSsid(("bh-ssid-" + kind).toLatin1());
    if (kind.endsWith("peap")) {
        if (kind.startsWith("wifi"))
            settings.setKeyMgmt("wpa-eap");
        settings.setEap("peap");
        settings.setPhase2Auth("mschapv2");
        settings.setIdentity("alice");
        settings.setAnonymousIdentity("anonymous");
        settings.setPassword("user-password");
        settings.setCaCert(m_certificates.filePath("ca.pem"));
    } else if (kind == "wifi-tls") {
        // As enrolment leaves it: the key encrypted with the password the
        // record made for it, and the trusted root in the session state.
        settings.setKeyMgmt("wpa-eap");
        settings.setEap("tls");
        settings.setIdentity("alice");
        settings.m_clientCert = m_certificates.filePath("client.der");
        settings.m_privateKey = m_certificates.filePath("client-encrypted.key");
        // The password belongs to this very record: the same settings object must go on to
        // addConnection, or the stored password would not open the key file.
        QVERIFY(TestCa::runOpenssl({"pkcs8", "-topk8", "-in", m_certificates.filePath("client.key"), "-v2",
                                    "aes-256-cbc", "-passout", "pass:" + settings.getPrivateKeyPassword(), "-out",
                                    settings.m_privateKey}));
        // In this row the root is set on the configuration, not with setCaCert() as in the PEAP
        // rows, so it reaches buildNmSettings() through its argument.
        m_configuration->setCaCertificatePath(m_certificates.filePath("ca.pem"));
    } else if (kind == "wpa-psk") {
        settings.setKeyMgmt("wpa-psk");
        settings.setPsk("correct horse battery");
    }
    const NmSettingsMap sent = settings.buildNmSettings(m_configuration.get());

    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.addConnection(&settings, WindowId, Release, m_configuration.get()));
    const QString path = networkManager.m_newConnectionPath;
    QVERIFY(listConnections().contains(path));

    // Through our own reader: the record's fields come back as they were.
    ConnectionSettings readBack;
    QVERIFY(networkManager.getConnectionSettings(path, false, &readBack, Release));
    QCOMPARE(readBack.getId(), settings.getId());
    QCOMPARE(readBack.getUuid(), settings.getUuid());
    QCOMPARE(readBack.getSsid(), settings.getSsid());
    QCOMPARE(readBack.getAutoconnect(), false);
    QCOMPARE(readBack.getKeyMgmt(), settings.getKeyMgmt());
    QCOMPARE(readBack.getEap(), settings.getEap());
    QCOMPARE(readBack.getPhase2Auth(), settings.getPhase2Auth());
    QCOMPARE(readBack.getIdentity(), settings.getIdentity());
    QCOMPARE(readBack.getAnonymousIdentity(), settings.getAnonymousIdentity());
    QCOMPARE(readBack.getCaCert(), settings.getCaCert());
    QCOMPARE(readBack.m_clientCert, settings.m_clientCert);

    // Every value sent comes back with its D-Bus type, secrets aside.
    const NmSettingsMap saved = savedSettings(path);
    // Goes through what was sent, not through what was saved, because NetworkManager fills in
    // groups and values of its own and those are no failure.
    for (const QString &group : sent.groupNames()) {
        QVERIFY2(saved.contains(group), qPrintable(group));
        const QVariantMap values = sent.group(group);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (isSecret(it.key()))
                continue;
            const QString where = group + '.' + it.key();
            QVERIFY2(saved.group(group).contains(it.key()), qPrintable(where + " is missing"));
            const QVariant value = saved.group(group).value(it.key());
            // The type is compared first because QVariant converts between numbers when it
            // compares: a signed 1 equals an unsigned 1, though they differ on D-Bus.
            QVERIFY2(value.userType() == it.value().userType(),
                     qPrintable(where + " came back as " + value.typeName()));
            QVERIFY2(value == it.value(), qPrintable(where + " = " + value.toString()));
        }
    }
    if (kind == "wpa-psk")
        QCOMPARE(savedSecrets(path, "802-11-wireless-security").value("psk").toString(), settings.getPsk());
    if (kind.endsWith("peap"))
        QCOMPARE(savedSecrets(path, "802-1x").value("password").toString(), QStringLiteral("user-password"));

    QVERIFY(networkManager.deleteConnection(path, true, WindowId, Release));
}

void TestRealNetworkManager::updateAndDelete()
{
    ConnectionSettings settings = wiredConnection("bh-update");
    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.addConnection(&settings, WindowId, Release, m_configuration.get()));
    const QString path = networkManager.m_newConnectionPath;

    // Only the name changes. The checks below want the new name and the old UUID from the same
    // path, so the update must have changed the saved connection in place.
    settings.setId("bh-updated");
    QVERIFY(networkManager.updateConnection(true, path, &settings, WindowId, Release, m_configuration.get()));
    ConnectionSettings readBack;
    QVERIFY(networkManager.getConnectionSettings(path, false, &readBack, Release));
    QCOMPARE(readBack.getId(), QStringLiteral("bh-updated"));
    QCOMPARE(readBack.getUuid(), settings.getUuid());

    QVERIFY(networkManager.deleteConnection(path, true, WindowId, Release));
    QVERIFY(!listConnections().contains(path));
    QVERIFY(!networkManager.getConnectionSettings(path, false, &readBack, Release));

    // A second delete of the same path fails (and PolicyKit is not asked from 12.0 on).
    QVERIFY(!networkManager.deleteConnection(path, true, WindowId, Release));
}

// Setting a saved connection to manual through its own dictionary keeps what
// this program does not model, its secrets included.
void TestRealNetworkManager::updateSavedConnectionKeepsEverythingElse()
{
    ConnectionSettings settings = wiredConnection("bh-keep");
    settings.setSsid("bh-keep");
    settings.setKeyMgmt("wpa-psk");
    settings.setPsk("keep this passphrase");
    // Switched on so that turning it off later is a real change; wiredConnection() leaves it off.
    settings.setAutoconnect(true);
    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.addConnection(&settings, WindowId, Release, m_configuration.get()));
    const QString path = networkManager.m_newConnectionPath;

    // Something set by another tool that the record knows nothing of.
    NmSettingsMap hidden;
    hidden.setValue("802-11-wireless", "hidden", true);
    // The map holds just the one value. updateSavedConnection is expected to lay it over the saved
    // dictionary, since NetworkManager's own Update replaces everything with what it is given.
    QVERIFY(networkManager.updateSavedConnection(true, path, hidden, WindowId, Release));
    // Shows that the value was there before the second update; otherwise finding it afterwards
    // would say nothing about what that update keeps.
    const NmSettingsMap before = savedSettings(path);
    QCOMPARE(before.group("802-11-wireless").value("hidden").toBool(), true);

    NmSettingsMap manual;
    manual.setValue("connection", "autoconnect", false);
    QVERIFY(networkManager.updateSavedConnection(true, path, manual, WindowId, Release));
    const NmSettingsMap after = savedSettings(path);
    QCOMPARE(after.group("connection").value("autoconnect").toBool(), false);
    QCOMPARE(after.group("802-11-wireless").value("hidden").toBool(), true);
    QCOMPARE(after.group("802-11-wireless").value("ssid").toByteArray(), QByteArray("bh-keep"));
    QCOMPARE(after.group("connection").value("uuid").toString(), settings.getUuid());
    // Secrets are the easiest to lose: GetSettings does not return them, so a dictionary read,
    // changed and written back without them would drop the passphrase.
    QCOMPARE(savedSecrets(path, "802-11-wireless-security").value("psk").toString(),
             QStringLiteral("keep this passphrase"));

    QVERIFY(networkManager.deleteConnection(path, true, WindowId, Release));
}

void TestRealNetworkManager::wiredConnectionActivatesWithAddress()
{
    ConnectionSettings settings = wiredConnection("bh-wired");
    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.addConnection(&settings, WindowId, Release, m_configuration.get()));
    const QString path = networkManager.m_newConnectionPath;

    // Spy and watch are in place before the activation, because the states passed on the way are
    // signalled as they happen.
    QSignalSpy states(&networkManager, &NetworkManager::stateChange);
    networkManager.watchDevice(m_devicePath);
    NMManager09 manager(NmService, QStringLiteral("/org/freedesktop/NetworkManager"), QDBusConnection::systemBus(),
                        nullptr);
    // "/" as the last path means no particular object, which leaves the choice to NetworkManager.
    // The reply just says that the activation has begun; whether it succeeded shows in the device
    // states.
    QDBusPendingReply<QDBusObjectPath> active =
        manager.ActivateConnection(QDBusObjectPath(path), QDBusObjectPath(m_devicePath), QDBusObjectPath("/"));
    active.waitForFinished();
    QVERIFY2(!active.isError(), qPrintable(active.error().message()));

    QElapsedTimer timer;
    timer.start();
    // Looks through all recorded states, not just the newest, as several may arrive in one wait
    // and the device may already have moved on.
    auto activated = [&] {
        return std::any_of(states.cbegin(), states.cend(),
                           [](const QList<QVariant> &s) { return s.at(0).toUInt() == DeviceActivated; });
    };
    // wait() returns at the next signal or after a second, so the loop gives up between 30 and
    // about 31 seconds. Checking activated() first means no wait at all when the state has been
    // recorded already.
    while (!activated() && timer.elapsed() < 30000)
        states.wait(1000);
    QVERIFY2(activated(), "the device never reached the activated state");
    networkManager.stopWatchingDevice();

    // The address NetworkManager got by DHCP, as this machine's interface list shows it.
    const QString address = networkManager.getIp4AddressString(m_devicePath);
    QVERIFY2(address.startsWith("192.0.2."), qPrintable(address));
    QCOMPARE(networkManager.getIp4Address(m_devicePath) >> 8, 0xC00002u);

    QVERIFY(networkManager.deleteConnection(path, true, WindowId, Release));
}

QTEST_GUILESS_MAIN(TestRealNetworkManager)
#include "tst_realnm_networkmanager.moc"
