/*
 * Talks to NetworkManager in blocking D-Bus calls: it reads, adds, updates and deletes saved
 * connections, lists devices, watches one for state changes and finds its IPv4 address. osVersion
 * selects between two generations of the service, which differ in service name, object path and
 * interface. A change is first sent as it is; after a refusal getAuthorization may obtain the
 * right from the PolicyKit agent, and the same call is sent once more. Replies with settings go
 * through settingsFromReply into an NmSettingsMap, whose groups then fill a ConnectionSettings.
 */
#include "networkmanager/NetworkManager.h"

#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/LiveConnectionRule.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/NmSettingGroup.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/NmValue.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <limits>
#include <memory>

using namespace NmDBus;

namespace {

const QString AgentService = QStringLiteral("org.freedesktop.PolicyKit.AuthenticationAgent");
const QString AgentInterface = QStringLiteral("org.freedesktop.PolicyKit.AuthenticationAgent");
const QString ModifyAction = QStringLiteral("org.freedesktop.network-manager-settings.system.modify");

// Where a saved connection lives: the service and the interface its object
// answers on. The newer generation has one service whatever the caller says.
struct ConnectionObject
{
    QString service;
    QString interface;
};

// The older generation keeps user and system connections in two services that share one interface,
// so userService matters only there.
ConnectionObject savedConnection(bool userService, float osVersion)
{
    if (usesNewerGeneration(osVersion))
        return {NmService, ConnectionInterface09};
    return {userService ? UserSettingsService : SystemSettingsService, ConnectionInterface08};
}

// The bus's default time-out (25 seconds) unless told otherwise.
constexpr int DefaultTimeout = -1;
// The bus library's value for a call without time limit.
constexpr int NoTimeout = std::numeric_limits<int>::max();

// Sends one call and waits for its answer. A failure comes back as an error message, so callers
// test the result with isMethodReply before they use it. QDBus::Block runs no event loop while
// waiting, so the calling thread handles no events, painting included, until the answer or the
// time-out.
QDBusMessage callMethod(const QDBusConnection &bus, const QString &service, const QString &path,
                        const QString &interface, const QString &method,
                        const QList<QVariant> &arguments = {}, int timeout = DefaultTimeout)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, timeout);
}

bool isMethodReply(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A reply may carry no argument at all (an empty or error reply); reading its
// first argument then gives an invalid value instead of running off the list.
QVariant firstArgument(const QDBusMessage &reply)
{
    const QList<QVariant> arguments = reply.arguments();
    return arguments.isEmpty() ? QVariant() : arguments.first();
}

// Arrays and maps reach a generic call still marshalled in a QDBusArgument, while simple types
// such as strings arrive converted. Callers test this first, because value<QDBusArgument>() on any
// other type yields an empty argument with nothing to read.
bool isStructured(const QVariant &value)
{
    return value.userType() == qMetaTypeId<QDBusArgument>();
}

} // namespace

NetworkManager::NetworkManager(Logger *logger)
    : QObject(nullptr)
    , m_watchedDevice(nullptr)
    , m_logger(logger)
{
    // QtDBus can carry a custom container type only after its registration, and
    // updateSavedConnection sends a whole NmSettingsMap inside a QVariant. Registering in the
    // constructor puts this ahead of any call made through the object.
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    NmSettingsMap::registerType();
}

NetworkManager::~NetworkManager()
{
    // The device is made without a parent, so Qt's object tree would not delete it.
    delete m_watchedDevice;
}

void NetworkManager::log(const QString &text) const
{
    logTo(m_logger, text);
}

// The blocking way to read one saved connection: settingsRequest builds the question and
// readSettingsReply evaluates the answer, with only the sending done here. An asynchronous caller
// uses the same two methods around its own sending, so a change in either affects both.
bool NetworkManager::getConnectionSettings(const QString &connectionPath, bool userService,
                                           ConnectionSettings *result, float osVersion)
{
    if (!hasConnectionPath(connectionPath))
        return false;
    if (!result) {
        log(QStringLiteral("resultData is NULL in NetworkManager::getConnectionSettings()."));
        return false;
    }

    const QDBusMessage reply =
        QDBusConnection::systemBus().call(settingsRequest(connectionPath, userService, osVersion));
    return readSettingsReply(reply, result);
}

bool NetworkManager::hasConnectionPath(const QString &connectionPath) const
{
    if (!connectionPath.isEmpty())
        return true;
    log(QStringLiteral("Connection object was empty in NetworkManager::getConnectionSettings()."));
    return false;
}

// Builds the message without sending it. The path is not checked here, so callers ask
// hasConnectionPath first.
QDBusMessage NetworkManager::settingsRequest(const QString &connectionPath, bool userService, float osVersion)
{
    const ConnectionObject object = savedConnection(userService, osVersion);
    return QDBusMessage::createMethodCall(object.service, connectionPath, object.interface,
                                          QStringLiteral("GetSettings"));
}

// The result must not be null; getConnectionSettings checks that before it calls. True means that
// a dictionary was read, even if it held none of the four groups. A missing group leaves its
// fields as they were, so a record used before can keep old values.
bool NetworkManager::readSettingsReply(const QDBusMessage &reply, ConnectionSettings *result)
{
    NmSettingsMap settings;
    if (!settingsFromReply(reply, &settings))
        return false;

    if (settings.contains(ConnectionSettings::WirelessGroup.name))
        readWirelessSettings(settings.group(ConnectionSettings::WirelessGroup.name), result);
    if (settings.contains(ConnectionSettings::ConnectionGroup.name))
        readConnectionSettings(settings.group(ConnectionSettings::ConnectionGroup.name), result);
    if (settings.contains(ConnectionSettings::WirelessSecurityGroup.name))
        readWirelessSecuritySettings(settings.group(ConnectionSettings::WirelessSecurityGroup.name), result);
    if (settings.contains(ConnectionSettings::Dot1xGroup.name))
        read8021xSettings(settings.group(ConnectionSettings::Dot1xGroup.name), result);
    return true;
}

// A saved connection's whole settings dictionary (GetSettings); false, with
// the reason logged, when the call fails or its reply holds no dictionary.
bool NetworkManager::fetchSettings(const QString &service, const QString &connectionPath,
                                   const QString &interface, NmSettingsMap *settings)
{
    return settingsFromReply(callMethod(QDBusConnection::systemBus(), service, connectionPath, interface,
                                        QStringLiteral("GetSettings")),
                             settings);
}

// The reason is logged when the reply is an error or holds no dictionary.
bool NetworkManager::settingsFromReply(const QDBusMessage &reply, NmSettingsMap *settings)
{
    if (!isMethodReply(reply)) {
        log(QStringLiteral("Attempt to get connection settings failed.  (Error : %1)").arg(reply.errorMessage()));
        return false;
    }
    const QVariant first = firstArgument(reply);
    if (!isStructured(first)) {
        log(QStringLiteral("Unable to convert connection response to a QDBusArgument.  "
                           "We won't be able to process this request!"));
        return false;
    }
    // The kind of container is checked before streaming, because the extraction below takes the
    // data for a map without asking. The caller's map is touched only after all checks have
    // passed, so a false return leaves it unchanged.
    const QDBusArgument argument = first.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::MapType) {
        log(QStringLiteral("Network Manager didn't return a Map type as expected.  "
                           "We won't be able to fix the configuration!"));
        return false;
    }
    argument >> *settings;
    return true;
}

// This reader and the three after it leave the work to the group's key table, which knows the keys
// and the fields they belong to.
void NetworkManager::readWirelessSettings(const QVariantMap &group, ConnectionSettings *result)
{
    ConnectionSettings::WirelessGroup.read(group, *result);
}

void NetworkManager::readConnectionSettings(const QVariantMap &group, ConnectionSettings *result)
{
    ConnectionSettings::ConnectionGroup.read(group, *result);
}

void NetworkManager::readWirelessSecuritySettings(const QVariantMap &group, ConnectionSettings *result)
{
    ConnectionSettings::WirelessSecurityGroup.read(group, *result);
}

void NetworkManager::read8021xSettings(const QVariantMap &group, ConnectionSettings *result)
{
    ConnectionSettings::Dot1xGroup.read(group, *result);
}

// Creates a new saved connection and, on success, keeps the path NetworkManager gives it in
// m_newConnectionPath. Unlike sendUpdate, it asks for authorization after any failure, whatever
// the error says. The settings must not be null.
bool NetworkManager::addConnection(ConnectionSettings *settings, uint windowId, float osVersion,
                                   Configuration *configuration)
{
    const bool newer = usesNewerGeneration(osVersion);
    // In the older generation a new connection goes to the system service; no argument selects the
    // user service.
    const QString service = newer ? NmService : SystemSettingsService;
    const QString path = newer ? SettingsPath09 : SettingsPath08;
    const QString interface = newer ? SettingsInterface09 : SystemSettingsInterface08;
    // Built once and used for both attempts. Building can fill the uuid and take certificate data
    // from the session state, so a second build would not be a plain repetition.
    const QList<QVariant> arguments = settings->toNmSettingsMap(configuration);

    auto recordNewPath = [this](const QDBusMessage &reply) {
        log(QStringLiteral("Successfully wrote configuration."));
        // The stored path changes only when the reply carries an argument; otherwise the former
        // one stays.
        if (!reply.arguments().isEmpty()) {
            m_newConnectionPath = NmValue::text(reply.arguments().first());
            log(QStringLiteral("New config path is : ") + m_newConnectionPath);
        }
    };

    const QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage reply = callMethod(bus, service, path, interface, QStringLiteral("AddConnection"), arguments);
    if (isMethodReply(reply)) {
        recordNewPath(reply);
        return true;
    }

    log(QStringLiteral("Unable to write the configuration data.  (Error name : %1  Message : %2)")
            .arg(reply.errorName(), reply.errorMessage()));
    log(QStringLiteral("Attempting to get authorization."));
    if (!getAuthorization(windowId, osVersion))
        return false;

    // Reached also when this version needs no PolicyKit, as getAuthorization then returns true at
    // once; the call is then simply repeated.
    reply = callMethod(bus, service, path, interface, QStringLiteral("AddConnection"), arguments);
    if (isMethodReply(reply)) {
        recordNewPath(reply);
        return true;
    }
    log(QStringLiteral("Unable to write the configuration data.  (Even with authorization?) (Message : %1)")
            .arg(reply.errorMessage()));
    return false;
}

// Replaces a saved connection by the dictionary built from the given record. An empty path returns
// false before that dictionary is built, so the side effects of building it do not occur.
bool NetworkManager::updateConnection(bool systemService, const QString &connectionPath,
                                      ConnectionSettings *settings, uint windowId, float osVersion,
                                      Configuration *configuration)
{
    if (connectionPath.isEmpty())
        return false;
    // The flag is turned round because savedConnection asks for the user service where this method
    // is told about the system service.
    const ConnectionObject object = savedConnection(!systemService, osVersion);
    return sendUpdate(object.service, connectionPath, object.interface,
                      settings->toNmSettingsMap(configuration), windowId, osVersion);
}

// Changes single values of a saved connection. NetworkManager's Update replaces the whole
// dictionary, so the present one is fetched, altered in memory and sent back in full; sending the
// changes alone would lose the other settings. If the fetch fails, nothing is written.
bool NetworkManager::updateSavedConnection(bool systemService, const QString &connectionPath,
                                           const NmSettingsMap &changes, uint windowId, float osVersion)
{
    if (connectionPath.isEmpty())
        return false;
    const ConnectionObject object = savedConnection(!systemService, osVersion);
    NmSettingsMap settings;
    if (!fetchSettings(object.service, connectionPath, object.interface, &settings))
        return false;

    // Merging goes key by key, so keys that the changes don't mention survive within a changed
    // group too. A saved group with a = 1 and b = 2 and the change b = 3 is sent as a = 1 and b =
    // 3. A key can be set this way, but leaving it out of the changes does not remove it.
    for (const QString &group : changes.groupNames()) {
        const QVariantMap values = changes.group(group);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(group, it.key(), it.value());
    }
    return sendUpdate(object.service, connectionPath, object.interface, {QVariant::fromValue(settings)},
                      windowId, osVersion);
}

// Update, and once more after PolicyKit has granted the right when the refusal
// named the action that needs it.
bool NetworkManager::sendUpdate(const QString &service, const QString &connectionPath, const QString &interface,
                                const QList<QVariant> &arguments, uint windowId, float osVersion)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage reply = callMethod(bus, service, connectionPath, interface, QStringLiteral("Update"), arguments);
    if (isMethodReply(reply)) {
        log(QStringLiteral("Successfully wrote configuration."));
        return true;
    }
    log(QStringLiteral("Unable to write the configuration data.  (Message : %1)").arg(reply.errorMessage()));
    // Only a refusal that names the action is worth a password prompt. Another error, such as a
    // rejected value, would come back unchanged with the right granted, so it ends the attempt
    // here.
    if (!reply.errorMessage().contains(ModifyAction))
        return false;

    log(QStringLiteral("Attempting to get authorization."));
    if (!getAuthorization(windowId, osVersion))
        return false;

    reply = callMethod(bus, service, connectionPath, interface, QStringLiteral("Update"), arguments);
    if (isMethodReply(reply)) {
        log(QStringLiteral("Successfully wrote configuration."));
        return true;
    }
    log(QStringLiteral("Unable to write the configuration data. (Even with authorization?) (Message : %1)")
            .arg(reply.errorMessage()));
    return false;
}

// Tries to delete, asks for authorization after any failure and tries once more. If the
// authorization fails, the error logged is that of the first attempt, since no second one was
// made; otherwise it is that of the second.
bool NetworkManager::deleteConnection(const QString &connectionPath, bool userService, uint windowId,
                                      float osVersion)
{
    if (connectionPath.isEmpty())
        return false;
    if (usesNewerGeneration(osVersion))
        log(QStringLiteral("Calling 11.10 delete."));
    const ConnectionObject object = savedConnection(userService, osVersion);

    const QDBusConnection bus = QDBusConnection::systemBus();
    const QDBusMessage first = callMethod(bus, object.service, connectionPath, object.interface,
                                          QStringLiteral("Delete"));
    if (isMethodReply(first)) {
        log(QStringLiteral("Connection deleted.  (First try)"));
        return true;
    }
    if (!getAuthorization(windowId, osVersion)) {
        log(QStringLiteral("Attempt to delete connection failed.  (Error : %1)").arg(first.errorMessage()));
        return false;
    }
    const QDBusMessage second = callMethod(bus, object.service, connectionPath, object.interface,
                                           QStringLiteral("Delete"));
    if (isMethodReply(second)) {
        log(QStringLiteral("Connection deleted."));
        return true;
    }
    log(QStringLiteral("Attempt to delete connection failed.  (Error : %1)").arg(second.errorMessage()));
    return false;
}

// Returns true when the caller may repeat its refused call. That includes versions without
// PolicyKit, where nothing was asked or granted, so true alone does not prove that the user
// agreed.
bool NetworkManager::getAuthorization(uint windowId, float osVersion)
{
    if (!needsPolicyKit(osVersion))
        return true;

    log(QStringLiteral("Windows ID : ") + QString::number(windowId));
    // The agent takes the action, the window and the process in this order. applicationPid()
    // returns a 64-bit number, and the cast makes it an unsigned 32-bit argument like the window
    // id; without it the call would carry a different D-Bus signature. The call goes to the
    // session bus because the agent runs in the user's desktop session.
    const QList<QVariant> arguments{ModifyAction, QVariant::fromValue(windowId),
                                    QVariant::fromValue(uint(QCoreApplication::applicationPid()))};
    // The agent answers when the user has typed the password, however long
    // that takes; a time-out would fail the change under a slow typist.
    const QDBusMessage reply = callMethod(QDBusConnection::sessionBus(), AgentService, QStringLiteral("/"),
                                          AgentInterface, QStringLiteral("ObtainAuthorization"), arguments,
                                          NoTimeout);
    if (!isMethodReply(reply)) {
        log(QStringLiteral("Error calling DBus to get rights.  (Message : %1)").arg(reply.errorMessage()));
        return false;
    }
    // A normal reply only shows that the agent answered; whether the right was granted is in its
    // boolean.
    if (NmValue::boolean(firstArgument(reply))) {
        log(QStringLiteral("Got rights to edit a system setting."));
        return true;
    }
    log(QStringLiteral("Unable to acquire rights to edit system settings.  (Message : %1)")
            .arg(reply.errorMessage()));
    return false;
}

// Returns the object paths of NetworkManager's devices in a new list that the caller must delete.
// Null means that the call failed or its answer had the wrong shape, while a machine without
// devices gives an empty list, so callers have to tell the two apart.
QStringList *NetworkManager::getDevices()
{
    const QDBusMessage reply = callMethod(QDBusConnection::systemBus(), NmService, NmPath, NmInterface,
                                          QStringLiteral("GetDevices"));
    if (!isMethodReply(reply)) {
        log(QStringLiteral("Failed to get the interface list!"));
        return nullptr;
    }
    const QVariant first = firstArgument(reply);
    if (!isStructured(first)) {
        log(QStringLiteral("Reply message didn't contain the expected values!"));
        return nullptr;
    }
    const QDBusArgument argument = first.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) {
        log(QStringLiteral("Didn't get the array value expected!"));
        return nullptr;
    }

    // Allocated only after the last check, so the failing returns above have nothing to free.
    auto *devices = new QStringList;
    argument.beginArray();
    // Each extraction moves the argument on by one element, and atEnd() refers to the array
    // entered by beginArray().
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument >> path;
        devices->append(path.path());
    }
    argument.endArray();
    return devices;
}

// Holds one device at a time: a second call is logged and ignored, and the first device stays
// watched. Call stopWatchingDevice before changing to another.
void NetworkManager::watchDevice(const QString &devicePath)
{
    if (m_watchedDevice) {
        log(QStringLiteral("Programming error!!!!!  Attempted to watch two devices at the same time.  "
                           "This isn't supported!"));
        return;
    }
    m_watchedDevice = new NMDevice(NmService, devicePath, QDBusConnection::systemBus(), nullptr);
    // One StateChanged reaches stateChange first and deviceStateChange second, as Qt serves
    // connections in the order they were made.
    connect(m_watchedDevice, &NMDevice::StateChanged, this, &NetworkManager::stateChange);
    connect(m_watchedDevice, &NMDevice::StateChanged, this, &NetworkManager::deviceStateChange);
}

void NetworkManager::stopWatchingDevice()
{
    if (!m_watchedDevice) {
        log(QStringLiteral("Programming error!!!!!  Attempted to stop watching a device when we weren't "
                           "watching one to begin with!"));
        return;
    }
    // Disconnected first, so that nothing the device emits while being destroyed arrives here. The
    // pointer must end up null, since watchDevice and the destructor both go by it.
    disconnect(m_watchedDevice, nullptr, this, nullptr);
    delete m_watchedDevice;
    m_watchedDevice = nullptr;
}

// The first IPv4 address, in the machine's list order, of the interface that
// NetworkManager names for the device.
bool NetworkManager::findInterfaceAddress(const QString &devicePath, quint32 *address)
{
    // A proxy of its own, so an address can be looked up whether or not a device is being watched.
    // The address is written only when one is found, and in network byte order, as the socket
    // structure holds it.
    NMDevice device(NmService, devicePath, QDBusConnection::systemBus(), nullptr);
    const QByteArray name = device.interfaceName().toLatin1();
    log(QStringLiteral("Looking for the IP address for interface ") + QString::fromLatin1(name));

    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (struct ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs lists an interface once per address and may give an entry without any, so the
        // null test must come before the family is read. IPv6 and link-level entries of the same
        // interface are passed over here.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // QByteArray compares the characters with the C string, not the pointers. An empty name
        // from the device matches no interface, and the result is then false.
        if (name != entry->ifa_name)
            continue;
        *address = reinterpret_cast<const struct sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
        found = true;
        // Leaves the loop and not the function, so that the list is still freed below.
        break;
    }
    freeifaddrs(list);
    return found;
}

// Gives the address as a number in host byte order, with 0 for none found. The address bytes 10,
// 0, 0, 1 become 10 * 16777216 + 1 = 167772161, and the log shows that decimal number.
quint32 NetworkManager::getIp4Address(const QString &devicePath)
{
    quint32 networkOrder = 0;
    if (!findInterfaceAddress(devicePath, &networkOrder))
        return 0;
    const quint32 address = ntohl(networkOrder);
    log(QStringLiteral("Found IP address of ") + QString::number(address));
    return address;
}

QString NetworkManager::getIp4AddressString(const QString &devicePath)
{
    quint32 networkOrder = 0;
    if (!findInterfaceAddress(devicePath, &networkOrder))
        return QString();
    // INET_ADDRSTRLEN is 16, room for four groups of three digits, three dots and the closing
    // zero. inet_ntop expects network byte order, so the address goes in without the ntohl that
    // getIp4Address applies.
    char text[INET_ADDRSTRLEN] = {};
    struct in_addr address;
    address.s_addr = networkOrder;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    const QString dotted = QString::fromLatin1(text);
    log(QStringLiteral("Found IP address of ") + dotted);
    return dotted;
}

bool NetworkManager::isConnectedToDesiredNetwork(Configuration *configuration, XMLConfigParser *parser)
{
    const LiveConnectionRule rule(m_logger);
    if (!rule.canCompare(configuration))
        return false;
    // The returned record belongs to this method, and the unique_ptr frees it. A null result is
    // passed on as it is, because isDesired logs that case and answers no.
    std::unique_ptr<ConnectionSettings> live(SystemUtils().getLiveConnectionSettings(m_logger, configuration));
    return rule.isDesired(live.get(), LiveConnectionRule::desiredName(configuration, parser));
}
