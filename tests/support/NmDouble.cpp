/*
 * Scripts the test doubles over D-Bus from inside the test process: a helper packs its arguments,
 * control() sends them to the double's control object and waits, and the helper unpacks the reply.
 * The Service value picks the bus, the bus name and the control object together. setProperty() and
 * savedSettings() build their messages themselves, because they need another interface or another
 * treatment of errors. The supplicant is different: it is played here, by a virtual object on a
 * private bus connection that is made on first use and shared by addSupplicantInterface() and
 * sendSupplicantEap().
 */
#include "NmDouble.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>

namespace {

const char *const MockInterface = "org.freedesktop.DBus.Mock";

const char SupplicantName[] = "fi.w1.wpa_supplicant1";
const char SupplicantInterface[] = "fi.w1.wpa_supplicant1.Interface";
// Root of the numbered objects that add() hands out, and also the path registered with SubPath, so
// the two must stay the same.
const char SupplicantObjectsPath[] = "/fi/w1/wpa_supplicant1/Interfaces";

// The supplicant's interface objects: each answers its Ifname. Calls may
// come on the bus's own thread.
class SupplicantInterfaces final : public QDBusVirtualObject
{
public:
    // Numbers the object by the current map size: the first gets ".../Interfaces/0", the second
    // ".../Interfaces/1". Adding the same interface name twice gives two objects.
    QString add(const QString &interfaceName)
    {
        const QMutexLocker lock(&m_mutex);
        const QString path = QStringLiteral("%1/%2").arg(QLatin1String(SupplicantObjectsPath)).arg(m_names.size());
        m_names.insert(path, interfaceName);
        return path;
    }

    QString introspect(const QString &) const override { return QString(); }

    // Returning false leaves the message unhandled, and QtDBus then answers the caller with an
    // error. The lock can be held across send() because that only queues the reply.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QMutexLocker lock(&m_mutex);
        // value(0) and value(1) give an invalid QVariant when an argument is missing, so a call
        // that is too short is refused instead of reading out of range.
        const QVariantList arguments = message.arguments();
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") || !m_names.contains(message.path())
            || arguments.value(0).toString() != QLatin1String(SupplicantInterface))
            return false;
        const QString name = m_names.value(message.path());
        // The Properties interface declares the result of Get as a variant, hence the
        // QDBusVariant; GetAll returns a plain dictionary of names to variants.
        if (message.member() == QLatin1String("Get") && arguments.value(1).toString() == QLatin1String("Ifname"))
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(name))));
        if (message.member() == QLatin1String("GetAll"))
            return connection.send(message.createReply(QVariant(QVariantMap{{QStringLiteral("Ifname"), name}})));
        return false;
    }

private:
    // Guards m_names: add() runs on the test's thread while handleMessage() may be reading on the
    // bus's.
    QMutex m_mutex;
    // Object path to interface name. Entries are only added; removing one would let add() reuse a
    // number that is still taken.
    QMap<QString, QString> m_names;
};

// The supplicant's connection, made on first use; it lives as long as the
// process.
QDBusConnection supplicantBus(SupplicantInterfaces **objects)
{
    static SupplicantInterfaces *served = nullptr;
    const QString connectionName = QStringLiteral("bh-supplicant-double");
    if (!served) {
        // A connection of its own, apart from the shared systemBus(), gives the supplicant a
        // separate identity on the bus, so calls and signals between it and the code under test
        // travel through the bus daemon.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
        served = new SupplicantInterfaces;
        // SubPath lets this one object answer for the paths below the root, so interfaces added
        // later need no registration.
        if (!bus.registerService(QLatin1String(SupplicantName))
            || !bus.registerVirtualObject(QLatin1String(SupplicantObjectsPath), served, QDBusConnection::SubPath))
            QTest::qFail("the supplicant double could not take its name", __FILE__, __LINE__);
    }
    if (objects)
        *objects = served;
    // Looks the open connection up by its name. QtDBus keeps it under that name after the local
    // handle above is gone.
    return QDBusConnection(connectionName);
}

QString toText(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

QString NmDouble::generation()
{
    return qEnvironmentVariable("BH_NM_DOUBLE_GENERATION");
}

bool NmDouble::isOlderGeneration()
{
    // An unset variable or another value counts as the newer generation.
    return generation() == QLatin1String("0.8");
}

QDBusConnection NmDouble::bus(Service service)
{
    return service == Service::PolkitAgent ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
}

QString NmDouble::serviceName(Service service)
{
    switch (service) {
    case Service::Manager:
        return QStringLiteral("org.freedesktop.NetworkManager");
    case Service::SystemSettings:
        return QStringLiteral("org.freedesktop.NetworkManagerSystemSettings");
    case Service::UserSettings:
        return QStringLiteral("org.freedesktop.NetworkManagerUserSettings");
    case Service::PolkitAgent:
        return QStringLiteral("org.freedesktop.PolicyKit.AuthenticationAgent");
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new Service has no case here.
    return QString();
}

// The object that carries a double's control methods.
static QString controlPath(NmDouble::Service service)
{
    // The control object need not be the object under test: the manager's is /org/freedesktop,
    // while its properties are set on /org/freedesktop/NetworkManager.
    switch (service) {
    case NmDouble::Service::Manager:
        return QStringLiteral("/org/freedesktop");
    case NmDouble::Service::SystemSettings:
    case NmDouble::Service::UserSettings:
        return QStringLiteral("/org/freedesktop/NetworkManagerSettings");
    case NmDouble::Service::PolkitAgent:
        return QStringLiteral("/");
    }
    return QString();
}

// Blocks without running the event loop, so signals caused by the call reach this thread's objects
// only once the test processes events again. An empty list means either a failed call or a reply
// without arguments.
QVariantList NmDouble::control(Service service, const QString &method, const QVariantList &arguments,
                               const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(service),
                                                       path.isEmpty() ? controlPath(service) : path,
                                                       QLatin1String(MockInterface), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus(service).call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QTest::qFail(qPrintable(QStringLiteral("test double call %1 failed: %2").arg(method, reply.errorMessage())),
                     __FILE__, __LINE__);
        return QVariantList();
    }
    return reply.arguments();
}

QString NmDouble::addEthernetDevice(const QString &name, const QString &interfaceName, uint state)
{
    // D-Bus arguments are typed: the state travels as a signed integer here but unsigned in
    // setDeviceState(), so the cast is part of the call's signature.
    const QVariantList reply = control(Service::Manager, QStringLiteral("AddEthernetDevice"),
                                       {name, interfaceName, int(state)});
    return reply.isEmpty() ? QString() : toText(reply.first());
}

QString NmDouble::addWifiDevice(const QString &name, const QString &interfaceName, uint state)
{
    const QVariantList reply = control(Service::Manager, QStringLiteral("AddWiFiDevice"),
                                       {name, interfaceName, int(state)});
    return reply.isEmpty() ? QString() : toText(reply.first());
}

// The strength is wrapped with fromValue(uchar) to travel as a D-Bus byte; a bare 80 would go out
// as an integer. Access points share one hardware address, so tests tell them apart by name, SSID
// or returned path.
QString NmDouble::addAccessPoint(const QString &devicePath, const QString &name, const QString &ssid, uint security)
{
    // Infrastructure mode, 2.4 GHz, 54 Mbit/s, strength 80.
    const QVariantList reply = control(Service::Manager, QStringLiteral("AddAccessPoint"),
                                       {devicePath, name, ssid, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u,
                                        54000u, QVariant::fromValue(uchar(80)), security});
    return reply.isEmpty() ? QString() : toText(reply.first());
}

void NmDouble::setDeviceState(const QString &devicePath, uint newState, uint reason)
{
    control(Service::Manager, QStringLiteral("SetDeviceState"), {devicePath, newState, reason});
}

void NmDouble::setProperty(Service service, const QString &path, const QString &interface, const QString &name,
                           const QVariant &value)
{
    // dbusmock's own Set on the Properties interface of the object: changes
    // the value and emits PropertiesChanged.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(service), path,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    // Set takes its value as a variant. Without the QDBusVariant a bool would be sent as a bare
    // boolean and the signature would not match.
    call.setArguments({interface, name, QVariant::fromValue(QDBusVariant(value))});
    const QDBusMessage reply = bus(service).call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QTest::qFail(qPrintable(QStringLiteral("setting %1 failed: %2").arg(name, reply.errorMessage())),
                     __FILE__, __LINE__);
}

void NmDouble::setWirelessHardwareEnabled(bool enabled)
{
    setProperty(Service::Manager, QStringLiteral("/org/freedesktop/NetworkManager"),
                QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("WirelessHardwareEnabled"), enabled);
}

QString NmDouble::addSavedConnection(Service service, const SettingsMap &settings)
{
    // QtDBus can marshal the nested map only after its type is registered; repeating the
    // registration does no harm.
    qDBusRegisterMetaType<SettingsMap>();
    const QVariantList reply = control(service, QStringLiteral("AddSavedConnection"),
                                       {QVariant::fromValue(settings)});
    return reply.isEmpty() ? QString() : toText(reply.first());
}

// Bypasses control() so that a refused call, for instance for a path the double does not know,
// yields an empty map without failing the test.
NmDouble::SettingsMap NmDouble::savedSettings(Service service, const QString &path)
{
    qDBusRegisterMetaType<SettingsMap>();
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(service), controlPath(service),
                                                       QLatin1String(MockInterface),
                                                       QStringLiteral("GetSavedSettings"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(path))});
    const QDBusMessage reply = bus(service).call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return SettingsMap();
    SettingsMap settings;
    // The nested dictionary arrives still marshalled as a QDBusArgument, and the stream operator
    // unpacks it.
    reply.arguments().first().value<QDBusArgument>() >> settings;
    return settings;
}

// The parameter serviceName hides the static function of that name in this body; control() looks
// up the bus name itself.
QString NmDouble::addActiveConnection(const QStringList &devicePaths, const QString &connectionPath,
                                      const QString &serviceName)
{
    // Gives each active connection of this process its own name: T1, T2 and so on.
    static int count = 0;
    const QString name = QStringLiteral("T%1").arg(++count);
    QVariantList reply;
    // The two generations take different argument lists: the older one expects the settings
    // service between the devices and the connection path.
    if (generation() == QLatin1String("0.8")) {
        // Activated (2); device states stay as they are.
        reply = control(Service::Manager, QStringLiteral("AddActiveConnection"),
                        {devicePaths, serviceName, connectionPath, QStringLiteral("/"), name, 2u});
    } else {
        // Activated (2); the stock double also moves the devices to activated.
        reply = control(Service::Manager, QStringLiteral("AddActiveConnection"),
                        {devicePaths, connectionPath, QStringLiteral("/"), name, 2u});
    }
    return reply.isEmpty() ? QString() : toText(reply.first());
}

void NmDouble::failNext(Service service, const QString &method, const QString &errorName, const QString &message,
                        const QString &path)
{
    // The path is an argument for the double to match, not control()'s own path parameter, so the
    // call still goes to the control object. The order sent differs from this function's
    // parameters.
    control(service, QStringLiteral("FailNext"), {path, QString(), method, errorName, message});
}

void NmDouble::clearFailures(Service service)
{
    control(service, QStringLiteral("ClearFailures"), {});
}

void NmDouble::delayNext(Service service, const QString &method, double seconds, const QString &path)
{
    control(service, QStringLiteral("DelayNext"), {path, method, seconds});
}

QList<NmDouble::Call> NmDouble::calls(Service service, const QString &method)
{
    return callLog(service, QStringLiteral("GetAllCalls"), method);
}

QList<NmDouble::Call> NmDouble::propertyReads(Service service)
{
    return callLog(service, QStringLiteral("GetPropertyReads"), QString());
}

QList<NmDouble::Call> NmDouble::callLog(Service service, const QString &controlMethod, const QString &method)
{
    const QVariantList reply = control(service, controlMethod, {});
    QList<Call> result;
    if (reply.isEmpty())
        return result;
    // Must be const: on a non-const QDBusArgument, beginStructure(), endStructure() and endArray()
    // pick the overloads that write.
    const QDBusArgument log = reply.first().value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        Call call;
        // Read only to step over the timestamp that opens each entry; the fields must be taken in
        // the order and with the types they were sent.
        qulonglong time = 0;
        log.beginStructure();
        log >> time >> call.path >> call.interface >> call.method;
        log.beginArray();
        // atEnd() refers to the innermost open container, here the arguments of this one call.
        while (!log.atEnd()) {
            QDBusVariant argument;
            log >> argument;
            call.arguments.append(argument.variant());
        }
        log.endArray();
        log.endStructure();
        // Filtering comes after the whole entry is read, since the next one can be reached only
        // once this one is consumed.
        if (method.isEmpty() || call.method == method)
            result.append(call);
    }
    log.endArray();
    return result;
}

void NmDouble::clearCalls(Service service)
{
    control(service, QStringLiteral("ClearAllCalls"), {});
}

QString NmDouble::addSupplicantInterface(const QString &interfaceName)
{
    // supplicantBus() always fills this in, creating the object on the first call.
    SupplicantInterfaces *objects = nullptr;
    supplicantBus(&objects);
    return objects->add(interfaceName);
}

void NmDouble::sendSupplicantEap(const QString &interfacePath, const QString &status, const QString &parameter)
{
    QDBusMessage eap =
        QDBusMessage::createSignal(interfacePath, QLatin1String(SupplicantInterface), QStringLiteral("EAP"));
    eap << status << parameter;
    // send() does not wait for receivers, so the test must let events run before it checks the
    // effect.
    if (!supplicantBus(nullptr).send(eap))
        QTest::qFail("the supplicant double could not send its EAP signal", __FILE__, __LINE__);
}

void NmDouble::setPolkitGranted(bool granted)
{
    control(Service::PolkitAgent, QStringLiteral("SetGranted"), {granted});
}

void NmDouble::setPolkitAnswerDelay(double seconds)
{
    control(Service::PolkitAgent, QStringLiteral("SetAnswerDelay"), {seconds});
}
