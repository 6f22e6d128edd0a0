// Checks that the NetworkManager and PolicyKit test doubles behave as the
// client tests rely on. Built twice: run under with-nm-double for each
// NetworkManager generation.
#include "support/NmDouble.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

namespace {

using Service = NmDouble::Service;

// Anything but "0.8" counts as the newer generation, an empty string included, so initTestCase
// turns an empty generation away before a test can branch on this.
bool older()
{
    return NmDouble::generation() == QLatin1String("0.8");
}

// Blocks until the reply arrives. A failed call does not throw or return null: it comes back as an
// ErrorMessage, so a caller checks type() or reads arguments() with value(0), which tolerates an
// empty list.
QDBusMessage callNm(const QString &service, const QString &path, const QString &interface, const QString &method,
                    const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call);
}

// Get answers with one D-Bus variant, which is unwrapped here so that callers see the inner value
// with its own type. A failed call ends as an invalid QVariant, which the comparisons in the tests
// then reject.
QVariant nmProperty(const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = callNm(QStringLiteral("org.freedesktop.NetworkManager"), path,
                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QStringList paths(const QVariant &value)
{
    QStringList result;
    // QtDBus leaves an array of object paths undecoded, so it is walked by hand. The argument has
    // to be const: on a non-const one endArray() picks the overload meant for writing.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument >> path;
        result.append(path.path());
    }
    argument.endArray();
    return result;
}

} // namespace

// Receives the signals the tests wait for.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    QList<uint> m_deviceStates;
    QStringList m_newConnections;

public slots:
    void deviceStateChanged(uint newState, uint, uint) { m_deviceStates.append(newState); }
    void newConnection(const QDBusObjectPath &path) { m_newConnections.append(path.path()); }
};

// Qt Test runs the private slots in the order they are declared, and nothing here resets the
// doubles in between, apart from one cleared call log. The first test expects to find no device
// but its own, and the last leaves the agent refusing, so a test added after it would have to
// grant again.
class TestNmDoubles : public QObject
{
    Q_OBJECT

private:
    // Service, path, interfaces and double have to be switched together. In the older generation
    // saved connections belong to a bus name of their own, while the newer one serves them from
    // the manager's name.
    QString settingsService() const
    {
        return older() ? QStringLiteral("org.freedesktop.NetworkManagerSystemSettings")
                       : QStringLiteral("org.freedesktop.NetworkManager");
    }
    QString settingsPath() const
    {
        return older() ? QStringLiteral("/org/freedesktop/NetworkManagerSettings")
                       : QStringLiteral("/org/freedesktop/NetworkManager/Settings");
    }
    QString settingsInterface() const
    {
        return older() ? QStringLiteral("org.freedesktop.NetworkManagerSettings")
                       : QStringLiteral("org.freedesktop.NetworkManager.Settings");
    }
    QString connectionInterface() const
    {
        return older() ? QStringLiteral("org.freedesktop.NetworkManagerSettings.Connection")
                       : QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
    }
    // The double that answers for settingsService(). Failures are armed and calls are looked up
    // per double, so this choice has to match the service that the calls are sent to.
    Service settingsDouble() const { return older() ? Service::SystemSettings : Service::Manager; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!NmDouble::generation().isEmpty(), "run under tests/support/with-nm-double");
        // A SettingsMap can be sent as a call argument only once its type is registered with
        // QtDBus, so this comes before savedConnectionLifecycle makes its first AddConnection.
        qDBusRegisterMetaType<NmDouble::SettingsMap>();
    }

    void deviceStateChangesReachListeners()
    {
        const QString device = NmDouble::addEthernetDevice(QStringLiteral("eth0"), QStringLiteral("lo"),
                                                           older() ? 3 : 30);
        const QDBusMessage devices = callNm(QStringLiteral("org.freedesktop.NetworkManager"),
                                            QStringLiteral("/org/freedesktop/NetworkManager"),
                                            QStringLiteral("org.freedesktop.NetworkManager"),
                                            QStringLiteral("GetDevices"));
        QCOMPARE(paths(devices.arguments().value(0)), QStringList{device});
        const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
        QCOMPARE(nmProperty(device, deviceInterface, QStringLiteral("DeviceType")).userType(), QMetaType::UInt);
        QCOMPARE(nmProperty(device, deviceInterface, QStringLiteral("Interface")).toString(), QStringLiteral("lo"));

        SignalRecorder recorder;
        // Subscribed before the state is changed, since the bus does not keep signals for later
        // listeners.
        QVERIFY(QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.NetworkManager"), device,
                                                     deviceInterface, QStringLiteral("StateChanged"), &recorder,
                                                     SLOT(deviceStateChanged(uint, uint, uint))));
        // Any number passes, whatever the generation would call it.
        NmDouble::setDeviceState(device, 6);
        NmDouble::setDeviceState(device, 1234);
        // Signals are delivered through the event loop, which QTRY_COMPARE runs while it waits; a
        // plain QCOMPARE would look before they had been handled.
        QTRY_COMPARE(recorder.m_deviceStates, (QList<uint>{6, 1234}));
        QCOMPARE(nmProperty(device, deviceInterface, QStringLiteral("State")).toUInt(), 1234u);
    }

    void sleepMovesTheManagerState()
    {
        // An error reply would read as 0 here, because its text is no number, and so match neither
        // sleeping value below.
        const auto state = [] {
            return callNm(QStringLiteral("org.freedesktop.NetworkManager"),
                          QStringLiteral("/org/freedesktop/NetworkManager"),
                          QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("state"))
                .arguments()
                .value(0)
                .toUInt();
        };
        const uint awake = state();
        const auto sleep = [](bool asleep) {
            return callNm(QStringLiteral("org.freedesktop.NetworkManager"),
                          QStringLiteral("/org/freedesktop/NetworkManager"),
                          QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("Sleep"), {asleep});
        };
        QCOMPARE(sleep(true).type(), QDBusMessage::ReplyMessage);
        // Asleep is 1 in the older numbering and 10 in the newer one.
        QCOMPARE(state(), older() ? 1u : 10u);
        QCOMPARE(sleep(false).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(state(), awake);
    }

    // Add (failing once), read back, replace, delete: the life of a saved
    // connection as the client drives it, and the call log it leaves.
    void savedConnectionLifecycle()
    {
        SignalRecorder recorder;
        QVERIFY(QDBusConnection::systemBus().connect(settingsService(), settingsPath(), settingsInterface(),
                                                     QStringLiteral("NewConnection"), &recorder,
                                                     SLOT(newConnection(QDBusObjectPath))));
        // Empties the log so that the counts below, two AddConnection and one Delete, come from
        // this test alone.
        NmDouble::clearCalls(settingsDouble());
        const QString action = QStringLiteral("org.freedesktop.network-manager-settings.system.modify");
        // Armed for one call: the first AddConnection is refused and the identical second one
        // succeeds. The PolicyKit action travels as the error's message text, which is where the
        // check on the refused reply looks for it.
        NmDouble::failNext(settingsDouble(), QStringLiteral("AddConnection"),
                           QStringLiteral("org.freedesktop.NetworkManagerSettings.Error.NotPrivileged"), action);

        NmDouble::SettingsMap settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), QStringLiteral("Campus")},
                                                  {QStringLiteral("type"), QStringLiteral("802-3-ethernet")},
                                                  {QStringLiteral("autoconnect"), true}};
        // The path is sent as bytes with a closing NUL: 18 characters plus the NUL make 19. The
        // length has to be given, because QByteArray would otherwise stop at the NUL and drop it.
        settings[QStringLiteral("802-1x")] = {{QStringLiteral("ca-cert"), QByteArray("file:///tmp/ca.pem\0", 19)}};
        const QString addPath = older() ? settingsPath() : QStringLiteral("/org/freedesktop/NetworkManager/Settings");
        // In the older generation AddConnection sits on a separate System interface, though at the
        // same object path as the signal and the listing.
        const QString addInterface = older() ? QStringLiteral("org.freedesktop.NetworkManagerSettings.System")
                                             : settingsInterface();
        const QVariantList arguments{QVariant::fromValue(settings)};

        const QDBusMessage refused = callNm(settingsService(), addPath, addInterface,
                                            QStringLiteral("AddConnection"), arguments);
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(refused.errorMessage(), action);
        const QDBusMessage added = callNm(settingsService(), addPath, addInterface,
                                          QStringLiteral("AddConnection"), arguments);
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        // The older generation answers without a value and only announces the path.
        QCOMPARE(added.arguments().isEmpty(), older());
        // The call above returns once the reply is in, but the announcement is handled by the
        // event loop, so it needs waiting for. Exactly one is expected, as the refused attempt
        // must not announce anything.
        QTRY_COMPARE(recorder.m_newConnections.size(), 1);
        const QString path = recorder.m_newConnections.first();
        if (!older())
            QCOMPARE(added.arguments().value(0).value<QDBusObjectPath>().path(), path);
        QCOMPARE(NmDouble::calls(settingsDouble(), QStringLiteral("AddConnection")).size(), 2);

        const QDBusMessage read = callNm(settingsService(), path, connectionInterface(),
                                         QStringLiteral("GetSettings"));
        NmDouble::SettingsMap readBack;
        read.arguments().value(0).value<QDBusArgument>() >> readBack;
        QCOMPARE(readBack.value(QStringLiteral("802-1x")).value(QStringLiteral("ca-cert")).toByteArray(),
                 QByteArray("file:///tmp/ca.pem\0", 19));
        QCOMPARE(readBack.value(QStringLiteral("connection")).value(QStringLiteral("autoconnect")).toBool(), true);

        // Update replaces the whole dictionary: the dropped group is gone.
        NmDouble::SettingsMap replacement;
        replacement[QStringLiteral("connection")] = settings.value(QStringLiteral("connection"));
        QCOMPARE(callNm(settingsService(), path, connectionInterface(), QStringLiteral("Update"),
                        {QVariant::fromValue(replacement)})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(!NmDouble::savedSettings(settingsDouble(), path).contains(QStringLiteral("802-1x")));

        QCOMPARE(callNm(settingsService(), path, connectionInterface(), QStringLiteral("Delete")).type(),
                 QDBusMessage::ReplyMessage);
        const QDBusMessage listed = callNm(settingsService(), settingsPath(), settingsInterface(),
                                           QStringLiteral("ListConnections"));
        QVERIFY(paths(listed.arguments().value(0)).isEmpty());
        const QList<NmDouble::Call> deletes = NmDouble::calls(settingsDouble(), QStringLiteral("Delete"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().path, path);
    }

    void polkitAgentGrantsRefusesAndRecords()
    {
        // The agent is reached over the session bus, so callNm, which talks to the system bus,
        // cannot be used. Each use of the lambda asks once and returns the bare answer.
        const auto ask = [] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.PolicyKit.AuthenticationAgent"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.PolicyKit.AuthenticationAgent"), QStringLiteral("ObtainAuthorization"));
            // The two numbers are unsigned and distinct, so the log check can tell their positions
            // apart: 4242 at index 1 and 77 at index 2, after the action.
            call.setArguments({QStringLiteral("org.freedesktop.network-manager-settings.system.modify"), 4242u, 77u});
            return QDBusConnection::sessionBus().call(call).arguments().value(0);
        };
        QCOMPARE(ask(), QVariant(true));
        NmDouble::setPolkitGranted(false);
        QCOMPARE(ask(), QVariant(false));
        const QList<NmDouble::Call> requests = NmDouble::calls(Service::PolkitAgent, QStringLiteral("ObtainAuthorization"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.first().arguments.value(1), QVariant(4242u));
        QCOMPARE(requests.first().arguments.value(2), QVariant(77u));
    }
};

QTEST_GUILESS_MAIN(TestNmDoubles)
#include "tst_nmdoubles.moc"
