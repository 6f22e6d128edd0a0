// The NetworkManager service object against the test doubles of either
// generation (BH_NM_DOUBLE_GENERATION tells which one runs): connection reads,
// writes, updates and deletes with their PolicyKit retries, devices, the
// device watch, addresses and the live connection.

#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/DesiredNetworkLookup.h"
#include "networkmanager/NMAccessPoint.h"
#include "networkmanager/NMActive.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NMDeviceWifi.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"
#include "support/NmDouble.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// The PolicyKit action is used in two ways: as the first argument expected by the agent, and as
// the text in an Update error that makes updateConnection() ask for the right and try again.
const QString ModifyAction = QStringLiteral("org.freedesktop.network-manager-settings.system.modify");
const QString NotPrivileged = QStringLiteral("org.freedesktop.NetworkManagerSettings.Error.NotPrivileged");
// Shows that the window id is logged and sent unsigned.
constexpr uint WindowId = 0xFFFFFFF0u;

// A certificate as NetworkManager takes it: a file URL with its NUL byte.
QByteArray certificateValue(const char *path)
{
    // The NUL is appended as a counted byte, as a "\0" literal would add nothing.
    return QByteArray("file://") + path + QByteArray(1, '\0');
}

// A nested dictionary arrives in the recorded call as a QDBusArgument that has not been taken
// apart yet. Reading it into NmSettingsMap keeps the groups in the order they had on the bus,
// which the group order check relies on.
NmSettingsMap sentSettings(const NmDouble::Call &call)
{
    NmSettingsMap sent;
    call.arguments.value(0).value<QDBusArgument>() >> sent;
    return sent;
}

// Calls a control method of dbusmock itself (AddObject, AddMethod) on a double.
void mockControl(Service service, const QString &path, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(NmDouble::serviceName(service), path,
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    // The call blocks until the double has answered, so the new object or method is in place when
    // this returns.
    const QDBusMessage reply = NmDouble::bus(service).call(call);
    // A failing QVERIFY2 in a helper returns from the helper only. The test is marked as failed,
    // but its function goes on.
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

// One method of a mock object in the form dbusmock takes it: name, input signature, output
// signature and the Python code that produces the reply. An empty output signature gives a reply
// without arguments.
struct MockMethod
{
    QString name;
    QString inSignature;
    QString outSignature;
    QString code;
};

QDBusArgument &operator<<(QDBusArgument &argument, const MockMethod &method)
{
    // The structure gives the D-Bus type (ssss), so a list of methods travels as a(ssss). The four
    // fields are told apart by position alone, which is why their order must stay the same in both
    // operators.
    argument.beginStructure();
    argument << method.name << method.inSignature << method.outSignature << method.code;
    argument.endStructure();
    return argument;
}

// Nothing here reads a MockMethod back, but qDBusRegisterMetaType() needs both directions to
// compile.
const QDBusArgument &operator>>(const QDBusArgument &argument, MockMethod &method)
{
    argument.beginStructure();
    argument >> method.name >> method.inSignature >> method.outSignature >> method.code;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MockMethod)

class TestNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceListInOrder();
    void proxiesReadTheirObjects();
    void deviceListFailure();
    void watchForwardsNewState();
    void watchTwiceAndStopTwice();
    void ip4Address();

    void addConnectionSendsOrderedTypedDictionary();
    void enrolledCertificateGoesWithItsKeyPasswordOnly_data();
    void enrolledCertificateGoesWithItsKeyPasswordOnly();
    void addConnectionRetriesOnce_data();
    void addConnectionRetriesOnce();
    void getConnectionSettingsFillsRecord();
    void readBackRecordWritesCertificatesOnce();
    void getConnectionSettingsFailures();
    void updateConnectionRetriesOnlyForTheModifyAction_data();
    void updateConnectionRetriesOnlyForTheModifyAction();
    void updateSavedConnectionKeepsOtherSettings();
    void deleteConnection_data();
    void deleteConnection();
    void authorization_data();
    void authorization();

    void liveConnection();
    void connectedToDesiredNetwork_data();
    void connectedToDesiredNetwork();
    void connectedWithoutSession();

    // Changes the doubles' methods: keep last.
    void emptyRepliesAreGuarded();

private:
    // The release to act as, fitted to the running double: olderOrNewer(13.1f) is 13.1 against the
    // newer service and 10.04 against the older one, whatever was asked for.
    float olderOrNewer(float newer) const { return NmDouble::isOlderGeneration() ? 10.04f : newer; }
    // Where saved connections of the running generation are stored: the user
    // service on the older generation unless asked otherwise.
    Service settingsService(bool system = false) const
    {
        // The newer generation keeps connections in the NetworkManager service itself, so the flag
        // has no meaning there.
        if (!NmDouble::isOlderGeneration())
            return Service::Manager;
        return system ? Service::SystemSettings : Service::UserSettings;
    }
    // Compares whole lines of this test's own log, since init() makes a new logger each time.
    bool hasLine(const QString &line) { return m_logger->getLines().contains(line); }
    bool hasLineStartingWith(const QString &start);
    void clearAllCalls();
    NmDouble::SettingsMap peapConnection(const QString &id, const QByteArray &ssid) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<Configuration> m_configuration;
    // Counts through all rows and is not set back by init(), so device names stay unique for as
    // long as the doubles live.
    int m_deviceCount = 0;
};

// Runs once before everything else. If it fails, Qt Test runs none of the test functions, so
// starting without a double ends with the hint below and not with a row of D-Bus errors.
void TestNetworkManager::initTestCase()
{
    QVERIFY2(!NmDouble::generation().isEmpty(), "run this test under tests/support/with-nm-double");
    // The list of methods travels inside a QVariant, and QtDBus can marshal only types registered
    // with it, so this has to come before the first mockControl().
    qDBusRegisterMetaType<MockMethod>();
    qDBusRegisterMetaType<QList<MockMethod>>();
    qDBusRegisterMetaType<NmDouble::SettingsMap>();
}

void TestNetworkManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_logger = std::make_unique<Logger>(m_dir->filePath(QStringLiteral("test.log")));
    m_configuration = std::make_unique<Configuration>(m_logger.get());
    // The doubles run on across tests, so what an earlier test changed in them has to be put back:
    // the agent grants again, and the recorded calls are emptied so that the counts below start
    // from zero.
    NmDouble::setPolkitGranted(true);
    clearAllCalls();
}

// Reverse order of init(): the configuration holds the logger's pointer, and the logger writes
// into the directory.
void TestNetworkManager::cleanup()
{
    m_configuration.reset();
    m_logger.reset();
    m_dir.reset();
}

void TestNetworkManager::clearAllCalls()
{
    NmDouble::clearCalls(Service::Manager);
    NmDouble::clearCalls(Service::PolkitAgent);
    // Only the older generation has separate services for system and user connections. On the
    // newer one their calls are recorded with the manager's and are already cleared.
    if (NmDouble::isOlderGeneration()) {
        NmDouble::clearCalls(Service::SystemSettings);
        NmDouble::clearCalls(Service::UserSettings);
    }
}

// For lines that end in text from elsewhere, such as a D-Bus error message, and for showing that
// no line of a kind was written.
bool TestNetworkManager::hasLineStartingWith(const QString &start)
{
    const QStringList lines = m_logger->getLines();
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(start); });
}

// A saved Wi-Fi connection with just enough in it to be read; tests add the keys they need. The
// uuid follows from the name, so "Campus" has "Campus-uuid".
NmDouble::SettingsMap TestNetworkManager::peapConnection(const QString &id, const QByteArray &ssid) const
{
    NmDouble::SettingsMap settings;
    settings["connection"] = {{"id", id}, {"type", "802-11-wireless"}, {"uuid", id + "-uuid"}};
    settings["802-11-wireless"] = {{"ssid", ssid}, {"mode", "infrastructure"}};
    settings["802-11-wireless-security"] = {{"key-mgmt", "wpa-eap"}};
    settings["802-1x"] = {{"eap", QStringList{"peap"}}, {"identity", "alice"}};
    return settings;
}

// --- devices -------------------------------------------------------------

void TestNetworkManager::deviceListInOrder()
{
    // This test has to run before those that add devices, as it begins by expecting an empty list
    // from a double that keeps its devices.
    NetworkManager networkManager(m_logger.get());
    // The list belongs to the caller. An empty list is a valid answer and comes as a non-null
    // pointer; null is kept for a failed call.
    std::unique_ptr<QStringList> devices(networkManager.getDevices());
    QVERIFY(devices);
    QVERIFY(devices->isEmpty());

    const QString first = NmDouble::addEthernetDevice("list0", "lo", NmDouble::isOlderGeneration() ? 8 : 100);
    const QString second = NmDouble::addWifiDevice("list1", "wlan9", NmDouble::isOlderGeneration() ? 3 : 30);
    // Both kinds of device are listed, in the order they were added.
    devices.reset(networkManager.getDevices());
    QVERIFY(devices);
    QCOMPARE(*devices, (QStringList{first, second}));
}

// The generated proxies against the doubles: property types as declared, the
// one writable property, and a vanished object read as empty values.
void TestNetworkManager::proxiesReadTheirObjects()
{
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    const QDBusConnection bus = QDBusConnection::systemBus();
    NMManager manager(nm, "/org/freedesktop/NetworkManager", bus, nullptr);
    QCOMPARE(manager.wirelessHardwareEnabled(), true);
    QCOMPARE(manager.wirelessEnabled(), true);
    // Written, read back and then set to true again, because the double keeps the value for later
    // tests.
    manager.setWirelessEnabled(false);
    QCOMPARE(manager.wirelessEnabled(), false);
    manager.setWirelessEnabled(true);
    // state() is an asynchronous method call while the neighbours are property reads, so the reply
    // has to be waited for before its value means anything.
    QDBusPendingReply<uint> state = manager.state();
    state.waitForFinished();
    QCOMPARE(state.value(), NmDouble::isOlderGeneration() ? 3u : 70u);

    const QString wlan = NmDouble::addWifiDevice("proxy0", "wlan7", NmDouble::isOlderGeneration() ? 3 : 30);
    const QString ap = NmDouble::addAccessPoint(wlan, "proxyap", "Campus", 0x200);
    NMDevice device(nm, wlan, bus, nullptr);
    QCOMPARE(device.interfaceName(), QStringLiteral("wlan7"));
    QCOMPARE(device.deviceType(), 2u);
    QCOMPARE(device.managed(), true);
    QCOMPARE(device.driver(), QStringLiteral("dbusmock"));
    NMDeviceWifi wifi(nm, wlan, bus, nullptr);
    QCOMPARE(wifi.wirelessCapabilities(), 255u);
    NMAccessPoint accessPoint(nm, ap, bus, nullptr);
    QCOMPARE(accessPoint.ssid(), QByteArray("Campus"));
    // D-Bus sends the strength as a single byte, and the proxy has to declare it with that type to
    // read it.
    QCOMPARE(accessPoint.strength(), uchar(80));

    const QString saved = NmDouble::addSavedConnection(settingsService(), peapConnection("Proxy", "proxy"));
    const QString activePath =
        NmDouble::addActiveConnection({wlan}, saved, "org.freedesktop.NetworkManagerUserSettings");
    // Checked with contains() and not as the whole list, since the double may hold other active
    // connections.
    QVERIFY(manager.activeConnections().contains(QDBusObjectPath(activePath)));
    NMActive active(nm, activePath, bus, nullptr);
    QCOMPARE(active.devices(), QList<QDBusObjectPath>{QDBusObjectPath(wlan)});
    QCOMPARE(active.connection().path(), saved);

    // No object has this path. The property reads fail and come back as an empty string, 0 and
    // false, so a caller cannot tell a vanished device from these values alone.
    NMDevice gone(nm, "/org/freedesktop/NetworkManager/Devices/gone", bus, nullptr);
    QCOMPARE(gone.interfaceName(), QString());
    QCOMPARE(gone.deviceType(), 0u);
    QCOMPARE(gone.managed(), false);
}

void TestNetworkManager::deviceListFailure()
{
    // The error is armed for the next GetDevices only; later calls are answered again.
    NmDouble::failNext(Service::Manager, "GetDevices", "org.freedesktop.DBus.Error.Failed", "down");
    NetworkManager networkManager(m_logger.get());
    QVERIFY(!networkManager.getDevices());
    QVERIFY(hasLine("Failed to get the interface list!"));
}

void TestNetworkManager::watchForwardsNewState()
{
    const QString device = NmDouble::addEthernetDevice("watch0", "watch0", 30);
    NetworkManager networkManager(m_logger.get());
    // Both spies are connected before the watch begins, so no change can slip past them.
    QSignalSpy spy(&networkManager, &NetworkManager::stateChange);
    QSignalSpy withReason(&networkManager, &NetworkManager::deviceStateChange);
    networkManager.watchDevice(device);

    // Numbers of either generation pass unchanged, one signal per change; the
    // second signal carries the old state and NetworkManager's reason.
    uint old = 30;
    // The numbers are mixed from the older and newer ranges on purpose: the watch passes them on
    // without translating, whichever generation runs.
    for (uint state : {40u, 7u, 100u}) {
        NmDouble::setDeviceState(device, state, 42);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        // Taking the entry out empties the spy, so the count of 1 in the next round again means
        // one signal for one change.
        QCOMPARE(spy.takeFirst().at(0).toUInt(), state);
        // There is no second wait, so both signals have to be emitted in the handling of one D-Bus
        // signal.
        QCOMPARE(withReason.count(), 1);
        const QList<QVariant> arguments = withReason.takeFirst();
        QCOMPARE(arguments.at(0).toUInt(), state);
        // The old state follows the sequence: 30 for the first change, then 40, then 7.
        QCOMPARE(arguments.at(1).toUInt(), old);
        QCOMPARE(arguments.at(2).toUInt(), 42u);
        old = state;
    }
    networkManager.stopWatchingDevice();
    NmDouble::setDeviceState(device, 30);
    // The test expects silence here and so spends the full 300 ms; a signal within that time fails
    // it.
    QVERIFY(!spy.wait(300));
    QCOMPARE(withReason.count(), 0);
}

void TestNetworkManager::watchTwiceAndStopTwice()
{
    const QString first = NmDouble::addEthernetDevice("watch1", "watch1", 30);
    const QString second = NmDouble::addEthernetDevice("watch2", "watch2", 30);
    NetworkManager networkManager(m_logger.get());
    QSignalSpy spy(&networkManager, &NetworkManager::stateChange);

    networkManager.watchDevice(first);
    networkManager.watchDevice(second);
    // The second watch is refused with this line, and the first one stays in force.
    QVERIFY(hasLine("Programming error!!!!!  Attempted to watch two devices at the same time.  "
                    "This isn't supported!"));
    // The unwatched device changes first. If its signal were forwarded, it would arrive ahead of
    // the other and the first value would be 50, not 60.
    NmDouble::setDeviceState(second, 50);
    NmDouble::setDeviceState(first, 60);
    QVERIFY(spy.wait(5000));
    // Gives a stray second signal time to arrive before the count is taken.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toUInt(), 60u);

    networkManager.stopWatchingDevice();
    // The refused watch on the second device must not have upset the first, so this stop is a
    // proper one and logs nothing. Only the next stop, with no watch left, is reported.
    QVERIFY(!hasLineStartingWith("Programming error!!!!!  Attempted to stop watching"));
    networkManager.stopWatchingDevice();
    QVERIFY(hasLine("Programming error!!!!!  Attempted to stop watching a device when we weren't watching "
                    "one to begin with!"));
}

void TestNetworkManager::ip4Address()
{
    // The device object is made up, but its interface is "lo", so the address found is that of
    // this machine's own loopback.
    const QString loopback = NmDouble::addEthernetDevice("addr0", "lo", 30);
    NetworkManager networkManager(m_logger.get());
    // The address is a number in host byte order with the first octet highest: 127 * 2^24 + 1 =
    // 2130706433, the value in the log line below.
    QCOMPARE(networkManager.getIp4Address(loopback), 0x7f000001u);
    QVERIFY(hasLine("Looking for the IP address for interface lo"));
    QVERIFY(hasLine("Found IP address of 2130706433"));
    QCOMPARE(networkManager.getIp4AddressString(loopback), QStringLiteral("127.0.0.1"));
    QVERIFY(hasLine("Found IP address of 127.0.0.1"));

    // A device NetworkManager does not know has no interface and so no address.
    QCOMPARE(networkManager.getIp4Address("/org/freedesktop/NetworkManager/Devices/none"), 0u);
    QCOMPARE(networkManager.getIp4AddressString("/org/freedesktop/NetworkManager/Devices/none"), QString());

    // Without a log nothing is written, and nothing fails.
    NetworkManager quiet(nullptr);
    QCOMPARE(quiet.getIp4AddressString(loopback), QStringLiteral("127.0.0.1"));
}

// --- connections ---------------------------------------------------------

void TestNetworkManager::addConnectionSendsOrderedTypedDictionary()
{
    m_configuration->setCaCertificatePath("/home/u/.certificates/ca.pem");
    m_configuration->setClientCertificate("/home/u/.certificates/client.der", "/home/u/.certificates/client.key");
    ConnectionSettings settings;
    // The release is given to the record, where it decides the uuid's form and "auth-alg", and
    // once more to addConnection(), where it governs the authorization. Both get the same value.
    settings.setOsVersion(olderOrNewer(13.1f));
    settings.setId("Campus TLS");
    settings.setSsid("campus");
    settings.setKeyMgmt("wpa-eap");
    settings.setEap("tls");
    settings.setIdentity("alice");
    // The enrolment that made the certificate locked its key with the record's password.
    m_configuration->setPrivateKeyPassword(settings.getPrivateKeyPassword());
    settings.setAutoconnect(false);

    NetworkManager networkManager(m_logger.get());
    // A marker value, which shows below whether addConnection() stored a new path or left the
    // member alone.
    networkManager.m_newConnectionPath = "/earlier";
    QVERIFY(networkManager.addConnection(&settings, WindowId, olderOrNewer(13.1f), m_configuration.get()));
    QVERIFY(hasLine("Successfully wrote configuration."));

    // On the older generation new connections go to the system service and not to the user one,
    // which is why settingsService() with its default is not used.
    const Service service = NmDouble::isOlderGeneration() ? Service::SystemSettings : Service::Manager;
    const QList<NmDouble::Call> calls = NmDouble::calls(service, "AddConnection");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].interface, NmDouble::isOlderGeneration() ? QStringLiteral("org.freedesktop.NetworkManagerSettings.System")
                                                     : QStringLiteral("org.freedesktop.NetworkManager.Settings"));
    if (NmDouble::isOlderGeneration()) {
        // That generation's AddConnection answers without a path.
        QCOMPARE(networkManager.m_newConnectionPath, QStringLiteral("/earlier"));
    } else {
        QVERIFY(networkManager.m_newConnectionPath.startsWith("/org/freedesktop/NetworkManager/Settings/"));
        QVERIFY(hasLine("New config path is : " + networkManager.m_newConnectionPath));
    }

    // What travelled over the bus: the group order and NetworkManager's types.
    const NmSettingsMap sent = sentSettings(calls[0]);
    QCOMPARE(sent.groupNames(),
             (QStringList{"802-1x", "802-11-wireless-security", "connection", "802-11-wireless", "ipv4", "ipv6"}));
    const QVariantMap dot1x = sent.group("802-1x");
    QCOMPARE(dot1x.value("eap").toStringList(), QStringList{"tls"});
    QCOMPARE(dot1x.value("ca-cert").userType(), int(QMetaType::QByteArray));
    QCOMPARE(dot1x.value("ca-cert").toByteArray(), certificateValue("/home/u/.certificates/ca.pem"));
    QCOMPARE(dot1x.value("private-key").toByteArray(), certificateValue("/home/u/.certificates/client.key"));
    QCOMPARE(dot1x.value("private-key-password").toString(), settings.getPrivateKeyPassword());
    QCOMPARE(dot1x.value("private-key-password-flags").userType(), int(QMetaType::UInt));
    QCOMPARE(sent.group("connection").value("autoconnect").userType(), int(QMetaType::Bool));
    QCOMPARE(sent.group("802-11-wireless").value("ssid").userType(), int(QMetaType::QByteArray));
    // Follows from the releases chosen above: 13.1 sends "auth-alg", 10.04 does not. The braces of
    // the uuid below go the other way.
    QCOMPARE(sent.group("802-11-wireless-security").contains("auth-alg"), !NmDouble::isOlderGeneration());
    QCOMPARE(sent.group("connection").value("uuid").toString(), settings.getUuid());
    QCOMPARE(settings.getUuid().startsWith('{'), NmDouble::isOlderGeneration());
}

// Whatever key password the record holds, a connection that uses the session's
// enrolled certificate carries that key's password or none; the user's
// password goes only with a certificate of the record's own.
void TestNetworkManager::enrolledCertificateGoesWithItsKeyPasswordOnly_data()
{
    QTest::addColumn<QString>("recordCertificate"); // empty: takes the session's enrolled one
    QTest::addColumn<QString>("enrolledKeyPassword");
    QTest::addColumn<bool>("recordKeyPassword");    // the record made a key password of its own
    QTest::addColumn<QString>("sent");              // empty: none

    // With no password for the enrolled key, the user's password must not step in: the key is left
    // out altogether.
    QTest::newRow("enrolled key without a password") << "" << "" << false << "";
    // The record's generated password did not lock this key, so it must not be sent with it
    // either.
    QTest::newRow("enrolled key without a password, record's own made") << "" << "" << true << "";
    QTest::newRow("enrolled key with its password") << "" << "keypass" << false << "keypass";
    QTest::newRow("enrolled key's password, not the record's") << "" << "keypass" << true << "keypass";
    // With a certificate of its own the record leaves the enrolled one aside, and for TLS the
    // user's password is the one that opens the record's key.
    QTest::newRow("record's own certificate") << "/home/u/.certificates/own.der" << "keypass" << false
                                              << "alice-password";
}

void TestNetworkManager::enrolledCertificateGoesWithItsKeyPasswordOnly()
{
    QFETCH(QString, recordCertificate);
    QFETCH(QString, enrolledKeyPassword);
    QFETCH(bool, recordKeyPassword);
    QFETCH(QString, sent);
    // The session state has an enrolled certificate in every row; whether it is used depends on
    // the record's own certificate being empty.
    m_configuration->setClientCertificate("/home/u/.certificates/client.der", "/home/u/.certificates/client.key");
    m_configuration->setPrivateKeyPassword(enrolledKeyPassword);
    ConnectionSettings settings;
    settings.setOsVersion(olderOrNewer(13.1f));
    settings.setId("Campus TLS");
    settings.setEap("tls");
    settings.setIdentity("alice");
    settings.setPassword("alice-password");
    settings.m_clientCert = recordCertificate;
    if (!recordCertificate.isEmpty())
        settings.m_privateKey = "/home/u/.certificates/own.key";
    // Called only for its effect, which is to make the password inside the record.
    if (recordKeyPassword)
        settings.getPrivateKeyPassword();

    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.addConnection(&settings, WindowId, olderOrNewer(13.1f), m_configuration.get()));
    const Service service = NmDouble::isOlderGeneration() ? Service::SystemSettings : Service::Manager;
    const QList<NmDouble::Call> calls = NmDouble::calls(service, "AddConnection");
    QCOMPARE(calls.size(), 1);
    const QVariantMap dot1x = sentSettings(calls[0]).group("802-1x");
    QCOMPARE(dot1x.value("private-key-password").toString(), sent);
    // toString() gives an empty string for a missing key as well as for an empty value, so the
    // key's absence is checked separately.
    QCOMPARE(dot1x.contains("private-key-password"), !sent.isEmpty());
    // With TLS the password goes under the key's name or not at all, so the user's password cannot
    // appear a second time under "password".
    QVERIFY(!dot1x.contains("password"));
}

void TestNetworkManager::addConnectionRetriesOnce_data()
{
    QTest::addColumn<float>("release");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("polkitCalls");
    QTest::addColumn<int>("addCalls");

    // The two counts tell the course of events: one question to the agent and two AddConnection
    // calls are a refusal, a grant and a retry.
    QTest::newRow("authorised, retried") << olderOrNewer(11.9f) << true << true << 1 << 2;
    QTest::newRow("refused, not retried") << olderOrNewer(11.9f) << false << false << 1 << 1;
    // From 12.0 on no agent is asked, so the retry goes out although the agent is set to refuse.
    // The row makes sense only against the newer service.
    if (!NmDouble::isOlderGeneration())
        QTest::newRow("12.0: retried at once") << 12.0f << false << true << 0 << 2;
}

void TestNetworkManager::addConnectionRetriesOnce()
{
    QFETCH(float, release);
    QFETCH(bool, granted);
    QFETCH(bool, result);
    QFETCH(int, polkitCalls);
    QFETCH(int, addCalls);

    const Service service = NmDouble::isOlderGeneration() ? Service::SystemSettings : Service::Manager;
    NmDouble::setPolkitGranted(granted);
    // Only the first AddConnection is refused; the retry reaches the double's normal answer.
    NmDouble::failNext(service, "AddConnection", NotPrivileged, "not allowed");
    ConnectionSettings settings;
    settings.setOsVersion(release);
    settings.setId("Home");
    settings.setSsid("home");
    settings.setKeyMgmt("wpa-psk");
    settings.setPsk("passphrase");

    NetworkManager networkManager(m_logger.get());
    QCOMPARE(networkManager.addConnection(&settings, WindowId, release, m_configuration.get()), result);
    // The first refusal is logged in all rows, including those in which the retry then succeeds,
    // so this line alone does not mean that the connection was not written.
    QVERIFY(hasLine("Unable to write the configuration data.  (Error name : " + NotPrivileged
                    + "  Message : not allowed)"));
    QVERIFY(hasLine("Attempting to get authorization."));

    const QList<NmDouble::Call> adds = NmDouble::calls(service, "AddConnection");
    QCOMPARE(adds.size(), addCalls);
    if (addCalls == 2) {
        // The retry sends the same dictionary, uuid included.
        QCOMPARE(sentSettings(adds[1]).group("connection"), sentSettings(adds[0]).group("connection"));
        if (!NmDouble::isOlderGeneration()) {
            QVERIFY(networkManager.m_newConnectionPath.startsWith("/org/freedesktop/NetworkManager/Settings/"));
        }
    }
    const QList<NmDouble::Call> polkit = NmDouble::calls(Service::PolkitAgent, "ObtainAuthorization");
    QCOMPARE(polkit.size(), polkitCalls);
    if (polkitCalls) {
        // The agent's arguments are the action, the window to place its dialog over, and the id of
        // the asking process.
        QCOMPARE(polkit[0].arguments.value(0).toString(), ModifyAction);
        // The window id has its highest bit set, so passing it through a signed int would turn it
        // into a negative number on the bus.
        QCOMPARE(polkit[0].arguments.value(1).toUInt(), WindowId);
        QCOMPARE(polkit[0].arguments.value(2).toUInt(), uint(QCoreApplication::applicationPid()));
    }
}

void TestNetworkManager::getConnectionSettingsFillsRecord()
{
    // The length is given because the SSID has a NUL as its seventh byte; a conversion from a C
    // string would stop after "campus" and hide the loss.
    NmDouble::SettingsMap saved = peapConnection("Campus", QByteArray("campus\0", 7));
    saved["connection"]["autoconnect"] = false;
    saved["802-11-wireless-security"]["psk"] = "secret-psk";
    saved["802-1x"]["phase2-auth"] = "mschapv2";
    saved["802-1x"]["anonymous-identity"] = "anon";
    saved["802-1x"]["password"] = "secret";
    saved["802-1x"]["ca-cert"] = certificateValue("/etc/ssl/Réseau Campus.pem");
    saved["802-1x"]["client-cert"] = certificateValue("/home/u/client.der");
    const QString path = NmDouble::addSavedConnection(settingsService(), saved);

    ConnectionSettings record;
    NetworkManager networkManager(m_logger.get());
    // For this method true means the user service on the older generation, which is where
    // settingsService() stored the connection.
    QVERIFY(networkManager.getConnectionSettings(path, true, &record, olderOrNewer(11.1f)));
    QCOMPARE(record.getSsid(), QByteArray("campus\0", 7));
    QCOMPARE(record.getId(), QStringLiteral("Campus"));
    QCOMPARE(record.getUuid(), QStringLiteral("Campus-uuid"));
    QCOMPARE(record.getAutoconnect(), false);
    QCOMPARE(record.getKeyMgmt(), QStringLiteral("wpa-eap"));
    QCOMPARE(record.getPsk(), QStringLiteral("secret-psk"));
    QCOMPARE(record.getEap(), QStringLiteral("peap"));
    QCOMPARE(record.getPhase2Auth(), QStringLiteral("mschapv2"));
    QCOMPARE(record.getIdentity(), QStringLiteral("alice"));
    QCOMPARE(record.getAnonymousIdentity(), QStringLiteral("anon"));
    QCOMPARE(record.getPassword(), QStringLiteral("secret"));
    // Certificate values come back as the plain paths the record holds.
    QCOMPARE(record.getCaCert(), QString::fromUtf8("/etc/ssl/Réseau Campus.pem"));
    QCOMPARE(record.m_clientCert, QStringLiteral("/home/u/client.der"));

    // Keys that are absent leave the record as it was; an "eap" list of two
    // methods names none.
    NmDouble::SettingsMap sparse;
    // The second read goes into the same record on purpose: what the first read left there shows
    // which fields an incomplete connection touches.
    sparse["connection"] = {{"id", "Sparse"}, {"type", "802-3-ethernet"}};
    sparse["802-1x"] = {{"eap", QStringList{"peap", "ttls"}}};
    const QString sparsePath = NmDouble::addSavedConnection(settingsService(), sparse);
    QVERIFY(networkManager.getConnectionSettings(sparsePath, true, &record, olderOrNewer(11.1f)));
    QCOMPARE(record.getId(), QStringLiteral("Sparse"));
    QCOMPARE(record.getAutoconnect(), false);
    // The list of two does change the record: "peap" from the first read is gone. An absent key,
    // like "identity" below, leaves the old value standing.
    QCOMPARE(record.getEap(), QString());
    QCOMPARE(record.getIdentity(), QStringLiteral("alice"));
    QCOMPARE(record.getSsid(), QByteArray("campus\0", 7));

    if (NmDouble::isOlderGeneration()) {
        // The flag picks the service; the same path on the system service is another connection.
        NmDouble::SettingsMap system = peapConnection("SystemOne", "sys");
        const QString systemPath = NmDouble::addSavedConnection(Service::SystemSettings, system);
        ConnectionSettings systemRecord;
        QVERIFY(networkManager.getConnectionSettings(systemPath, false, &systemRecord, 10.04f));
        QCOMPARE(systemRecord.getId(), QStringLiteral("SystemOne"));
        // Exactly one call shows that the earlier reads, made with the flag set, went to the user
        // service.
        QCOMPARE(NmDouble::calls(Service::SystemSettings, "GetSettings").size(), 1);
    } else {
        // On the newer generation the flag makes no difference.
        ConnectionSettings again;
        QVERIFY(networkManager.getConnectionSettings(path, false, &again, 11.1f));
        QCOMPARE(again.getId(), QStringLiteral("Campus"));
    }
}

// A saved connection read back and written again keeps its certificate values:
// read as "file://" + path, they would be sent as "file://file://" + path.
void TestNetworkManager::readBackRecordWritesCertificatesOnce()
{
    NmDouble::SettingsMap saved = peapConnection("CertCampus", "certcampus");
    saved["802-1x"]["ca-cert"] = certificateValue("/etc/ssl/campus.pem");
    saved["802-1x"]["client-cert"] = certificateValue("/home/u/client.der");
    // Both calls below address the system service, although one passes false and the other true:
    // getConnectionSettings() asks whether it is a user connection, updateConnection() whether it
    // is a system one.
    const QString path = NmDouble::addSavedConnection(settingsService(true), saved);

    ConnectionSettings record;
    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.getConnectionSettings(path, false, &record, olderOrNewer(12.04f)));
    QVERIFY(networkManager.updateConnection(true, path, &record, WindowId, olderOrNewer(12.04f),
                                            m_configuration.get()));

    // Read from the double after the update, so this is what a later reader of the saved
    // connection would get.
    const NmDouble::SettingsMap stored = NmDouble::savedSettings(settingsService(true), path);
    QCOMPARE(stored["802-1x"].value("ca-cert").toByteArray(), certificateValue("/etc/ssl/campus.pem"));
    QCOMPARE(stored["802-1x"].value("client-cert").toByteArray(), certificateValue("/home/u/client.der"));
}

void TestNetworkManager::getConnectionSettingsFailures()
{
    ConnectionSettings record;
    record.setId("untouched");
    NetworkManager networkManager(m_logger.get());

    // The path and the record are checked before a call is made, and each has its own log line.
    QVERIFY(!networkManager.getConnectionSettings(QString(), true, &record, olderOrNewer(11.1f)));
    QVERIFY(hasLine("Connection object was empty in NetworkManager::getConnectionSettings()."));
    QVERIFY(!networkManager.getConnectionSettings("/org/freedesktop/x", true, nullptr, olderOrNewer(11.1f)));
    QVERIFY(hasLine("resultData is NULL in NetworkManager::getConnectionSettings()."));

    const QString missing = NmDouble::isOlderGeneration() ? "/org/freedesktop/NetworkManagerSettings/999"
                                                : "/org/freedesktop/NetworkManager/Settings/999";
    QVERIFY(!networkManager.getConnectionSettings(missing, true, &record, olderOrNewer(11.1f)));
    // Only the beginning is compared, because the error text after it comes from the service.
    QVERIFY(hasLineStartingWith("Attempt to get connection settings failed.  (Error : "));
    // A failed read leaves the record as it was, so a caller may still hold older values after a
    // false result and has to look at the result first.
    QCOMPARE(record.getId(), QStringLiteral("untouched"));
}

void TestNetworkManager::updateConnectionRetriesOnlyForTheModifyAction_data()
{
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("updateCalls");
    QTest::addColumn<int>("polkitCalls");

    QTest::newRow("no error") << QString() << true << 1 << 0;
    // The agent is asked because the message contains the action's name. The other failing row
    // uses the same D-Bus error name with another text, and that one is not retried.
    QTest::newRow("refusal naming the action") << "Not authorized: " + ModifyAction << true << 2 << 1;
    QTest::newRow("other error") << "Connection is read-only" << false << 1 << 0;
}

void TestNetworkManager::updateConnectionRetriesOnlyForTheModifyAction()
{
    QFETCH(QString, errorMessage);
    QFETCH(bool, result);
    QFETCH(int, updateCalls);
    QFETCH(int, polkitCalls);

    // The older generation's user service is chosen by a false flag.
    const QString path = NmDouble::addSavedConnection(settingsService(), peapConnection("Upd", "upd"));
    // An empty text in the row stands for no failure at all. Otherwise only the first Update is
    // refused.
    if (!errorMessage.isEmpty())
        NmDouble::failNext(settingsService(), "Update", NotPrivileged, errorMessage);
    ConnectionSettings record;
    record.setId("Upd renamed");
    record.setSsid("upd");

    NetworkManager networkManager(m_logger.get());
    // The release lies below 12.0 on both generations, so a retry has to go through the agent.
    QCOMPARE(networkManager.updateConnection(false, path, &record, WindowId, olderOrNewer(11.1f),
                                             m_configuration.get()),
             result);
    QCOMPARE(NmDouble::calls(settingsService(), "Update").size(), updateCalls);
    QCOMPARE(NmDouble::calls(Service::PolkitAgent, "ObtainAuthorization").size(), polkitCalls);
    // The new name in the double's store shows that the successful call carried the record, not
    // only that it returned true.
    if (result)
        QCOMPARE(NmDouble::savedSettings(settingsService(), path)["connection"].value("id").toString(),
                 QStringLiteral("Upd renamed"));
    else
        QVERIFY(hasLine("Unable to write the configuration data.  (Message : " + errorMessage + ")"));

    // An empty path makes no call at all.
    clearAllCalls();
    // The number of lines is kept to show that an empty path is turned down silently, unlike in
    // getConnectionSettings(), which logs it.
    const int lines = m_logger->getLines().size();
    QVERIFY(!networkManager.updateConnection(false, QString(), &record, WindowId, olderOrNewer(11.1f),
                                             m_configuration.get()));
    QCOMPARE(NmDouble::calls(settingsService()).size(), 0);
    QCOMPARE(m_logger->getLines().size(), lines);
}

// Changing one key of a saved connection sends back its own dictionary: the
// settings this program does not model stay, and nothing of this run (the
// trusted root, the key password) is copied into it. Writing it through the
// record would drop "dns" and "hidden" and add this run's certificate.
void TestNetworkManager::updateSavedConnectionKeepsOtherSettings()
{
    NmDouble::SettingsMap saved = peapConnection("Other", "othernet");
    saved["connection"]["autoconnect"] = true;
    saved["802-11-wireless"]["hidden"] = true;
    saved["802-1x"]["ca-cert"] = certificateValue("/etc/ssl/other.pem");
    saved["ipv4"] = {{"method", "auto"}, {"dns", QVariant::fromValue(QList<uint>{0x08080808u, 0x01010101u})}};
    const QString path = NmDouble::addSavedConnection(settingsService(true), saved);
    // The starting point is taken from the double and not from the map above, so both sides of the
    // comparison below have come over the bus in the same way.
    const NmDouble::SettingsMap before = NmDouble::savedSettings(settingsService(true), path);
    // These two would find their way into the dictionary if it were built from a record, so
    // finding them in the saved connection would give away the wrong path.
    m_configuration->setCaCertificatePath("/home/u/.certificates/this-run.pem");
    m_configuration->setPrivateKeyPassword("this-run-key-password");

    // The first Update is refused for want of the right, so the dictionary is
    // also sent a second time.
    NmDouble::failNext(settingsService(true), "Update", NotPrivileged, ModifyAction);
    NmSettingsMap changes;
    // Only the difference is handed over; the remaining keys have to come from the settings read
    // from the service.
    changes.setValue("connection", "autoconnect", false);
    NetworkManager networkManager(m_logger.get());
    QVERIFY(networkManager.updateSavedConnection(true, path, changes, WindowId, olderOrNewer(11.1f)));
    QCOMPARE(NmDouble::calls(settingsService(true), "Update").size(), 2);

    // What was stored before with the single key changed, compared group by group below.
    NmDouble::SettingsMap expected = before;
    expected["connection"]["autoconnect"] = false;
    const NmDouble::SettingsMap after = NmDouble::savedSettings(settingsService(true), path);
    // The key lists are compared as well as the values, so an added group or key fails the test
    // just as a dropped one does.
    QCOMPARE(after.keys(), expected.keys());
    for (const QString &group : expected.keys()) {
        QCOMPARE(after[group].keys(), expected[group].keys());
        for (const QString &key : expected[group].keys()) {
            // The address list comes as a QDBusArgument that still has to be read, and comparing
            // two such variants would not compare the numbers in them. It is decoded first and
            // checked against the values saved above.
            if (key == "dns") {
                QList<uint> dns;
                after[group].value(key).value<QDBusArgument>() >> dns;
                QCOMPARE(dns, (QList<uint>{0x08080808u, 0x01010101u}));
            } else {
                QCOMPARE(after[group].value(key), expected[group].value(key));
            }
        }
    }

    QVERIFY(!networkManager.updateSavedConnection(true, QString(), changes, WindowId, olderOrNewer(11.1f)));
}

void TestNetworkManager::deleteConnection_data()
{
    QTest::addColumn<float>("release");
    QTest::addColumn<int>("failures");
    // Whether the agent grants the right when it is asked.
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("deleteCalls");
    QTest::addColumn<int>("polkitCalls");
    QTest::addColumn<QString>("lastLine");

    // 11.1 against the newer service and 10.04 against the older one, both below the release from
    // which the agent is no longer asked.
    const float below12 = olderOrNewer(11.1f);
    // A deletion that needs no retry has its own wording, so the last line tells the two successes
    // apart.
    QTest::newRow("first try") << below12 << 0 << true << true << 1 << 0 << "Connection deleted.  (First try)";
    QTest::newRow("authorised retry") << below12 << 1 << true << true << 2 << 1 << "Connection deleted.";
    // Without the right there is no second attempt, so the message reported is that of the first
    // error.
    QTest::newRow("refused") << below12 << 1 << false << false << 1 << 1
                             << "Attempt to delete connection failed.  (Error : first refusal)";
    // The message is that of the second error and the count stays at two: there is one retry and
    // no further one.
    QTest::newRow("retry fails too") << below12 << 2 << true << false << 2 << 1
                                     << "Attempt to delete connection failed.  (Error : second refusal)";
    if (!NmDouble::isOlderGeneration())
        QTest::newRow("12.0: retried at once") << 12.0f << 1 << false << true << 2 << 0 << "Connection deleted.";
}

void TestNetworkManager::deleteConnection()
{
    QFETCH(float, release);
    QFETCH(int, failures);
    QFETCH(bool, granted);
    QFETCH(bool, result);
    QFETCH(int, deleteCalls);
    QFETCH(int, polkitCalls);
    QFETCH(QString, lastLine);

    const QString path = NmDouble::addSavedConnection(settingsService(), peapConnection("Del", "del"));
    NmDouble::setPolkitGranted(granted);
    // The two errors are armed in turn and used up one per Delete call. The path limits them to
    // this connection.
    if (failures >= 1)
        NmDouble::failNext(settingsService(), "Delete", NotPrivileged, "first refusal", path);
    if (failures >= 2)
        NmDouble::failNext(settingsService(), "Delete", NotPrivileged, "second refusal", path);

    NetworkManager networkManager(m_logger.get());
    // The true flag again selects the user service on the older generation, where the connection
    // was stored.
    QCOMPARE(networkManager.deleteConnection(path, true, WindowId, release), result);
    QCOMPARE(m_logger->getLines().last(), lastLine);
    QCOMPARE(hasLine("Calling 11.10 delete."), !NmDouble::isOlderGeneration());
    QCOMPARE(NmDouble::calls(settingsService(), "Delete").size(), deleteCalls);
    QCOMPARE(NmDouble::calls(Service::PolkitAgent, "ObtainAuthorization").size(), polkitCalls);

    clearAllCalls();
    // An empty path is refused before any service is called, as the count below shows.
    QVERIFY(!networkManager.deleteConnection(QString(), true, WindowId, release));
    QCOMPARE(NmDouble::calls(settingsService()).size(), 0);
}

void TestNetworkManager::authorization_data()
{
    QTest::addColumn<float>("release");
    QTest::addColumn<int>("agent"); // 0 grants, 1 refuses, 2 fails
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("lastLine");

    // The rows do not depend on the running service: getAuthorization() goes by the release it is
    // given, so 12.0 is tried on the older generation too.
    QTest::newRow("11.9 granted") << 11.9f << 0 << true << "Got rights to edit a system setting.";
    // A refusal is an ordinary reply and not a D-Bus error, which is why the message in the line
    // is empty.
    QTest::newRow("11.9 refused") << 11.9f << 1 << false
                                  << "Unable to acquire rights to edit system settings.  (Message : )";
    QTest::newRow("agent error") << 10.04f << 2 << false << "Error calling DBus to get rights.  (Message : broken)";
    // The agent is set to refuse, so a true result can only come from not asking it.
    QTest::newRow("12.0 granted without asking") << 12.0f << 1 << true << QString();
}

void TestNetworkManager::authorization()
{
    QFETCH(float, release);
    QFETCH(int, agent);
    QFETCH(bool, result);
    QFETCH(QString, lastLine);

    NmDouble::setPolkitGranted(agent == 0);
    if (agent == 2)
        NmDouble::failNext(Service::PolkitAgent, "ObtainAuthorization", "org.freedesktop.DBus.Error.Failed", "broken");
    NetworkManager networkManager(m_logger.get());
    QCOMPARE(networkManager.getAuthorization(WindowId, release), result);
    // An empty last line marks the row in which the agent must not be called, so neither the
    // window id is logged nor a call recorded.
    if (lastLine.isEmpty()) {
        QVERIFY(!hasLineStartingWith("Windows ID"));
        QCOMPARE(NmDouble::calls(Service::PolkitAgent).size(), 0);
    } else {
        // 0xFFFFFFF0 as an unsigned number; read as signed it would be logged as -16.
        QVERIFY(hasLine("Windows ID : 4294967280"));
        QCOMPARE(m_logger->getLines().last(), lastLine);
    }
}

// --- the live connection ---------------------------------------------------

void TestNetworkManager::liveConnection()
{
    const QString chosen = NmDouble::addEthernetDevice("live0", "live0", 30);
    const QString other = NmDouble::addEthernetDevice("live1", "live1", 30);
    // The chosen device is what the look-up searches for among the active connections. Two devices
    // are needed to tell a match from any connection that happens to be active.
    m_configuration->setDevicePath(chosen);
    m_configuration->setOsVersion(NmDouble::isOlderGeneration() ? "10.04" : "12.04");
    const QString userService = "org.freedesktop.NetworkManagerUserSettings";
    SystemUtils utils;

    // Nothing active on the chosen device yet.
    QVERIFY(!utils.getLiveConnectionSettings(m_logger.get(), m_configuration.get()));
    // The same question without a logger has to give the same answer and must not need the log.
    QVERIFY(!utils.getLiveConnectionSettings(nullptr, m_configuration.get()));

    // Active on another device first, the chosen one second: no match.
    const QString elsewhere = NmDouble::addSavedConnection(settingsService(), peapConnection("Elsewhere", "x"));
    // Only the first device of an active connection is compared. The chosen device is in this
    // list, but second, and so does not count.
    NmDouble::addActiveConnection({other, chosen}, elsewhere, userService);
    QVERIFY(!utils.getLiveConnectionSettings(m_logger.get(), m_configuration.get()));

    if (NmDouble::isOlderGeneration()) {
        // A system-service connection is looked up on the user service, which
        // does not know its path, and skipped.
        NmDouble::addActiveConnection({chosen}, "/org/freedesktop/NetworkManagerSettings/77",
                                      "org.freedesktop.NetworkManagerSystemSettings");
        // The connection is active on the right device, so it is the failed read of its settings
        // that leads to no result.
        QVERIFY(!utils.getLiveConnectionSettings(m_logger.get(), m_configuration.get()));
    }

    const QString live = NmDouble::addSavedConnection(settingsService(), peapConnection("Live", "livenet"));
    NmDouble::addActiveConnection({chosen}, live, userService);
    // The caller owns the returned record. The connections added above are still active, so the
    // look-up has to get past them to reach this one.
    std::unique_ptr<ConnectionSettings> record(utils.getLiveConnectionSettings(m_logger.get(), m_configuration.get()));
    QVERIFY(record);
    QCOMPARE(record->getId(), QStringLiteral("Live"));
    QCOMPARE(record->getSsid(), QByteArray("livenet"));
    QVERIFY(hasLine("Found a match!"));
    QVERIFY(hasLine("Connection : " + live));
    // The trace names the device and the connection path of the match, which is what a log reader
    // has to go by.
    QVERIFY(hasLine("First path : " + chosen));
}

void TestNetworkManager::connectedToDesiredNetwork_data()
{
    QTest::addColumn<QString>("liveName"); // empty: nothing live on the chosen device
    QTest::addColumn<QString>("desiredName");
    QTest::addColumn<bool>("withSetting");
    QTest::addColumn<QString>("deadEnd"); // how the walk is led astray before the comparison
    QTest::addColumn<bool>("result");

    QTest::newRow("same name") << "Campus" << "Campus" << true << "" << true;
    // Names are compared with regard to case.
    QTest::newRow("differs in case") << "campus" << "Campus" << true << "" << false;
    // Without the setting the desired name is empty, and an empty name matches no named
    // connection; it does not stand for any network.
    QTest::newRow("no setting, named connection") << "Campus" << "" << false << "" << false;
    QTest::newRow("nothing live") << "" << "Campus" << true << "" << false;
    QTest::newRow("chosen device second") << "Campus" << "Campus" << true << "device elsewhere" << false;
    QTest::newRow("empty connection path") << "Campus" << "Campus" << true << "empty path" << false;
    // The connection with the right name is saved here but not active; the only active one on the
    // device cannot be read, so the walk ends with nothing live.
    QTest::newRow("unreadable settings") << "Campus" << "Campus" << true << "unreadable" << false;
    // An unreadable connection does not end the walk: the next active one on the same device is
    // still tried and matches.
    QTest::newRow("unreadable, then readable") << "Campus" << "Campus" << true << "unreadable first" << true;
}

// Every row goes through both walks of the active connections, the blocking
// one and the window's asynchronous look-up: the verdict and the log lines
// must be the same.
void TestNetworkManager::connectedToDesiredNetwork()
{
    QFETCH(QString, liveName);
    QFETCH(QString, desiredName);
    QFETCH(bool, withSetting);
    QFETCH(QString, deadEnd);
    QFETCH(bool, result);

    // A fresh device per row, so earlier rows' active connections do not count.
    const QString device = NmDouble::addEthernetDevice(QStringLiteral("desired%1").arg(m_deviceCount++), "x", 30);
    m_configuration->setDevicePath(device);
    m_configuration->setOsVersion(NmDouble::isOlderGeneration() ? "10.04" : "12.04");
    const QString userService = "org.freedesktop.NetworkManagerUserSettings";
    // A saved connection whose settings cannot be read, for each walk.
    QString unreadable;
    // An armed error is used up by one GetSettings call, and the row makes two walks, so it has to
    // be armed again before the second. The reference lets the lambda see the path set further
    // down.
    const auto armUnreadable = [this, &unreadable] {
        if (!unreadable.isEmpty())
            NmDouble::failNext(settingsService(), "GetSettings", "org.freedesktop.NetworkManager.Settings.Failed",
                               "unreadable", unreadable);
    };
    if (!liveName.isEmpty()) {
        const QString saved = NmDouble::addSavedConnection(settingsService(), peapConnection(liveName, "d"));
        // Covers both "unreadable" and "unreadable first". This active connection is added before
        // the good one, so the walk meets it first.
        if (deadEnd.startsWith("unreadable")) {
            unreadable = NmDouble::addSavedConnection(settingsService(), peapConnection("Unreadable", "u"));
            NmDouble::addActiveConnection({device}, unreadable, userService);
        }
        // The other device takes the first place in the list, so the chosen one is not seen as the
        // connection's device.
        if (deadEnd == "device elsewhere") {
            const QString other = NmDouble::addEthernetDevice(QStringLiteral("desired%1").arg(m_deviceCount++), "x", 30);
            NmDouble::addActiveConnection({other, device}, saved, userService);
        } else if (deadEnd != "unreadable") {
            // In the plain "unreadable" row this step is skipped, which leaves the saved
            // connection inactive.
            const QString active = NmDouble::addActiveConnection({device}, saved, userService);
            // A Connection property of the wrong type reads as an empty path.
            if (deadEnd == "empty path")
                NmDouble::setProperty(Service::Manager, active, "org.freedesktop.NetworkManager.Connection.Active",
                                      "Connection", QStringLiteral("not a path"));
        }
    }

    ConfigSection section;
    section.setId("1");
    // The setting with this id in this section is where the desired name is read from. Leaving it
    // out gives the empty name that the row without a setting expects.
    if (withSetting) {
        ConfigSetting setting;
        setting.setId("40043");
        setting.setAdditionalValue(desiredName);
        section.addSetting(setting);
    }
    // The configuration is put together from the inside out, each part filled before it is added
    // to the next.
    ConfigProfile profile(m_logger.get());
    profile.addSection(section);
    NetworkItem item(m_logger.get());
    item.addProfile(profile);
    XMLConfigParser parser(m_logger.get());
    parser.addNetworkItem(item);
    // The parser holds one network with one profile, and index 0 picks each of them.
    m_configuration->setNetworkIndex(0);
    m_configuration->setProfileIndex(0);

    NetworkManager networkManager(m_logger.get());
    const auto linesAfter = [this](qsizetype start) { return m_logger->getLines().mid(start); };
    // Setting up has written lines too, so the position is noted to compare only what the walks
    // write.
    const qsizetype start = m_logger->getLines().size();
    armUnreadable();
    QCOMPARE(networkManager.isConnectedToDesiredNetwork(m_configuration.get(), &parser), result);
    // Kept before the second walk begins, because the log goes on growing.
    const QStringList lines = linesAfter(start);

    DesiredNetworkLookup lookup(m_logger.get(), nullptr);
    QSignalSpy answered(&lookup, &DesiredNetworkLookup::answered);
    armUnreadable();
    lookup.start(m_configuration.get(), &parser);
    // wait() counts only signals that arrive while it waits, so with a session state the answer
    // has to come after start() has returned.
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.first().first().toBool(), result);
    // The second walk's lines begin where the first walk's end. Equal lists mean the same wording
    // in the same order, so a line changed in one walk has to be changed in the other.
    QCOMPARE(linesAfter(start + lines.size()), lines);

    const QString noLive = "Connection settings returned from getLiveConnectionSettings() were NULL.  "
                           "Is NetworkManager running?";
    // This line is due when nothing is active or when the walk is led astray for good; "unreadable
    // first" recovers and so must not have it.
    QCOMPARE(lines.contains(noLive), liveName.isEmpty() || (!deadEnd.isEmpty() && deadEnd != "unreadable first"));
    // The match is made by device, before the settings are read, so it is logged for an empty path
    // or unreadable settings too.
    QCOMPARE(lines.contains("Found a match!"), !liveName.isEmpty() && deadEnd != "device elsewhere");
    QCOMPARE(lines.contains("Connection object was empty in NetworkManager::getConnectionSettings()."),
             deadEnd == "empty path");
    if (!unreadable.isEmpty())
        QVERIFY(lines.contains("Connection : " + unreadable));
    // Without a live connection there are no names to compare, so the lines below are not written.
    if (lines.contains(noLive))
        return;
    QVERIFY(lines.contains("Connected Network Name : " + liveName + "  Desired Network Name : " + desiredName));
    // The mismatch line has to agree with the verdict: present when the result is false, absent
    // when it is true.
    QCOMPARE(lines.contains("Active connection name '" + liveName + "' does not match the desired name of '"
                            + desiredName + "'."),
             !result);
}

// Without a session state there is nothing to be connected to, for either walk.
void TestNetworkManager::connectedWithoutSession()
{
    XMLConfigParser parser(m_logger.get());
    NetworkManager networkManager(m_logger.get());
    const qsizetype start = m_logger->getLines().size();
    QVERIFY(!networkManager.isConnectedToDesiredNetwork(nullptr, &parser));
    DesiredNetworkLookup lookup(m_logger.get(), nullptr);
    QSignalSpy answered(&lookup, &DesiredNetworkLookup::answered);
    lookup.start(nullptr, &parser);
    // There is no wait here: without a session state the answer is emitted within start() itself,
    // so a caller has to be connected to the signal before it calls start().
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
    // The same line twice, once from each walk, and nothing else.
    QCOMPARE(m_logger->getLines().mid(start),
             QStringList(2, "No session state to compare the live connection with."));
}

// --- replies without the expected argument ----------------------------------

// A method reply that carries no argument, or not the expected one, is a
// failure of the operation rather than a read past the argument list.
void TestNetworkManager::emptyRepliesAreGuarded()
{
    const Service service = settingsService();
    // The path of the object that takes dbusmock's control calls in the service concerned; it
    // differs between the generations, as do the base path and the interface below.
    const QString control = NmDouble::isOlderGeneration() ? "/org/freedesktop/NetworkManagerSettings" : "/org/freedesktop";
    const QString base = NmDouble::isOlderGeneration() ? "/org/freedesktop/NetworkManagerSettings"
                                             : "/org/freedesktop/NetworkManager/Settings";
    const QString connectionInterface = NmDouble::isOlderGeneration() ? "org.freedesktop.NetworkManagerSettings.Connection"
                                                            : "org.freedesktop.NetworkManager.Settings.Connection";
    // With no output signature and no code, GetSettings answers successfully but without an
    // argument, which is a different case from a D-Bus error.
    const QList<MockMethod> emptyGetSettings{{"GetSettings", "", "", ""}};
    mockControl(service, control, "AddObject",
                {base + "/empty", connectionInterface, QVariantMap(), QVariant::fromValue(emptyGetSettings)});
    // Here the reply does have an argument, but it is an array of object paths where a dictionary
    // is expected.
    const QList<MockMethod> listGetSettings{{"GetSettings", "", "ao", "ret = []"}};
    mockControl(service, control, "AddObject",
                {base + "/list", connectionInterface, QVariantMap(), QVariant::fromValue(listGetSettings)});

    NetworkManager networkManager(m_logger.get());
    ConnectionSettings record;
    // The two shapes are told apart in the log: a missing argument cannot be taken as a
    // QDBusArgument, while the list is one but not a map.
    QVERIFY(!networkManager.getConnectionSettings(base + "/empty", true, &record, olderOrNewer(11.1f)));
    QVERIFY(hasLine("Unable to convert connection response to a QDBusArgument.  "
                    "We won't be able to process this request!"));
    QVERIFY(!networkManager.getConnectionSettings(base + "/list", true, &record, olderOrNewer(11.1f)));
    QVERIFY(hasLine("Network Manager didn't return a Map type as expected.  "
                    "We won't be able to fix the configuration!"));
    NmSettingsMap changes;
    changes.setValue("connection", "autoconnect", false);
    // The change is merged into settings read first, so an empty read has to stop the update
    // before anything is written back.
    QVERIFY(!networkManager.updateSavedConnection(false, base + "/empty", changes, WindowId, olderOrNewer(11.1f)));

    // The device list.
    const QString managerInterface = "org.freedesktop.NetworkManager";
    // Replaces GetDevices in the double for the rest of the run, and nothing puts it back; this is
    // why the test has to stay the last one.
    mockControl(Service::Manager, "/org/freedesktop/NetworkManager", "AddMethod",
                {managerInterface, "GetDevices", "", "", ""});
    QVERIFY(!networkManager.getDevices());
    QVERIFY(hasLine("Reply message didn't contain the expected values!"));
    // The reply now has an argument, an empty dictionary, so the count check passes and the type
    // check has to catch it.
    mockControl(Service::Manager, "/org/freedesktop/NetworkManager", "AddMethod",
                {managerInterface, "GetDevices", "", "a{ss}", "ret = {}"});
    QVERIFY(!networkManager.getDevices());
    QVERIFY(hasLine("Didn't get the array value expected!"));

    // The PolicyKit answer.
    const QString agentInterface = "org.freedesktop.PolicyKit.AuthenticationAgent";
    // The agent keeps its input signature, a string and two unsigned integers, and only its answer
    // loses the boolean.
    mockControl(Service::PolkitAgent, "/", "AddMethod", {agentInterface, "ObtainAuthorization", "suu", "", ""});
    // The release is below 12.0 so that the agent is asked at all. An answer without content
    // counts as a refusal, and the line is the one written for a refusal.
    QVERIFY(!networkManager.getAuthorization(WindowId, 11.1f));
    QCOMPARE(m_logger->getLines().last(),
             QStringLiteral("Unable to acquire rights to edit system settings.  (Message : )"));
}

// The application object provides the event loop through which D-Bus signals reach the spies.
QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
