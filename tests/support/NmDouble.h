#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Drives the NetworkManager and PolicyKit test doubles that
// tests/support/with-nm-double starts (see README-doubles.md): fills them with
// devices, access points and saved connections, changes states, injects
// failures and reads back the calls the code under test made.
//
// Every call goes to the double's control interface (org.freedesktop.DBus.Mock)
// and waits for the reply; a failed control call fails the running test
// through QTest's record of the failure (QVERIFY cannot be used outside a test
// function, so the helpers return empty values instead).
class NmDouble
{
public:
    // The doubles: the manager (both generations; the newer generation's
    // settings live here too), the older generation's two settings services,
    // and the PolicyKit agent on the session bus.
    enum class Service { Manager, SystemSettings, UserSettings, PolkitAgent };

    // One call that a double received.
    struct Call
    {
        QString path;
        QString interface;
        QString method;
        QVariantList arguments; // containers stay QDBusArgument
    };

    using SettingsMap = QMap<QString, QVariantMap>;

    // "0.9" or "0.8", as with-nm-double was told; empty outside it.
    static QString generation();
    static bool isOlderGeneration();

    // Device states are numbers of the running generation (0.8: 8 activated,
    // 0.9: 100 activated). Interface "lo" gives a device the address 127.0.0.1.
    static QString addEthernetDevice(const QString &name, const QString &interfaceName, uint state);
    static QString addWifiDevice(const QString &name, const QString &interfaceName, uint state);
    // security: 0 open, 0x100 WPA-Personal, 0x200 802.1X (access-point flags).
    static QString addAccessPoint(const QString &devicePath, const QString &name, const QString &ssid,
                                  uint security = 0);
    static void setDeviceState(const QString &devicePath, uint newState, uint reason = 0);
    static void setProperty(Service service, const QString &path, const QString &interface, const QString &name,
                            const QVariant &value);
    // The manager's WirelessHardwareEnabled: the machine's wireless switch.
    static void setWirelessHardwareEnabled(bool enabled);

    // Stores a saved connection as if it had been added over D-Bus (no call is
    // logged) and returns its path; NewConnection is emitted.
    static QString addSavedConnection(Service service, const SettingsMap &settings);
    // The stored dictionary of a saved connection, read without a logged call.
    static SettingsMap savedSettings(Service service, const QString &path);
    // Makes the device carry the saved connection as an active connection and
    // returns its path. serviceName is used by the older generation only.
    static QString addActiveConnection(const QStringList &devicePaths, const QString &connectionPath,
                                       const QString &serviceName = QString());

    // The next call of method (on path, or any path when empty) fails once
    // with the given D-Bus error; later calls succeed.
    static void failNext(Service service, const QString &method, const QString &errorName,
                         const QString &message, const QString &path = QString());

    // Drops the failures and delays no call has used up.
    static void clearFailures(Service service);

    // The next call of method (on path, or any path when empty) is answered
    // only after that long; the double answers nothing else meanwhile.
    static void delayNext(Service service, const QString &method, double seconds, const QString &path = QString());

    // Every call the double received since the last clearCalls, in order
    // (control calls excluded); optionally only those of one method.
    static QList<Call> calls(Service service, const QString &method = QString());
    // Every property read a client made over the bus since the last
    // clearCalls, in order: method "Get" or "GetAll", arguments the interface
    // read (and the property for Get). Manager double only.
    static QList<Call> propertyReads(Service service);
    static void clearCalls(Service service);

    // The system's wpa_supplicant, played by a connection of this process
    // that owns the supplicant's bus name: an interface object for an
    // adapter (its Ifname, readable over the bus) and the EAP signal
    // ("completion", "failure" for a refused authentication) sent from it.
    static QString addSupplicantInterface(const QString &interfaceName);
    static void sendSupplicantEap(const QString &interfacePath, const QString &status, const QString &parameter);

    // PolicyKit agent: grant (default) or refuse the following requests.
    static void setPolkitGranted(bool granted);
    // PolicyKit agent: answer the following requests only after that long.
    static void setPolkitAnswerDelay(double seconds);

    static QDBusConnection bus(Service service);
    static QString serviceName(Service service);

private:
    static QList<Call> callLog(Service service, const QString &controlMethod, const QString &method);
    static QVariantList control(Service service, const QString &method, const QVariantList &arguments,
                                const QString &path = QString());
};
