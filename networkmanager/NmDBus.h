#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QList>
#include <QString>
#include <QStringList>

// NetworkManager's D-Bus names and the release numbers that choose between its
// two interface generations: the newer one (a single settings service inside
// NetworkManager) from release 11.1, the older one (separate system and user
// settings services) below it.
namespace NmDBus {

inline const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString NmInterface = QStringLiteral("org.freedesktop.NetworkManager");

inline const QString SettingsPath09 = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString SettingsInterface09 = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString ConnectionInterface09 = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");

inline const QString SystemSettingsService = QStringLiteral("org.freedesktop.NetworkManagerSystemSettings");
inline const QString UserSettingsService = QStringLiteral("org.freedesktop.NetworkManagerUserSettings");
inline const QString SettingsPath08 = QStringLiteral("/org/freedesktop/NetworkManagerSettings");
inline const QString SystemSettingsInterface08 = QStringLiteral("org.freedesktop.NetworkManagerSettings.System");
inline const QString ConnectionInterface08 = QStringLiteral("org.freedesktop.NetworkManagerSettings.Connection");

// A call that reads one property of a peer's object.
QDBusMessage propertyRead(const QString &service, const QString &path, const QString &interface,
                          const QString &property);

// The release number is compared in double precision, as a float widened.
inline bool usesNewerGeneration(float release)
{
    return static_cast<double>(release) >= 11.1;
}

// Device kinds as the configuration numbers them: 1 wired, 2 Wi-Fi.
constexpr uint DeviceTypeEthernet = 1;
constexpr uint DeviceTypeWifi = 2;
// Today's NetworkManager reports one end of a veth pair as a kind of its own,
// while it still offers the Wired interface; older releases reported it as
// Ethernet. It is a wired link for everything the wizard does.
constexpr uint DeviceTypeVeth = 20;

// The kind the configuration knows a device by, from the device's DeviceType.
inline uint configuredDeviceKind(uint deviceType)
{
    return deviceType == DeviceTypeVeth ? DeviceTypeEthernet : deviceType;
}

// The manager and device states the system compares. The two generations
// number them differently and neither reaches the other's values: the older
// one counts 0, 1, 2, ..., the newer one in steps of ten.
namespace Older {
constexpr uint ManagerAsleep = 1;
constexpr uint DeviceUnmanaged = 1;
constexpr uint DeviceNeedAuth = 6;
constexpr uint DeviceIpConfig = 7;
constexpr uint DeviceActivated = 8;
} // namespace Older

namespace Newer {
constexpr uint ManagerAsleep = 10;
constexpr uint DevicePrepare = 40;
constexpr uint DeviceConfig = 50;
constexpr uint DeviceNeedAuth = 60;
constexpr uint DeviceIpConfig = 70;
constexpr uint DeviceActivated = 100;
constexpr uint DeviceFailed = 120;

// Why a device changed state, as its StateChanged signal says.
constexpr uint ReasonNone = 0;
constexpr uint ReasonNoSecrets = 7;
constexpr uint ReasonSupplicantDisconnect = 8;
constexpr uint ReasonSupplicantConfigFailed = 9;
constexpr uint ReasonSupplicantFailed = 10;
constexpr uint ReasonSupplicantTimeout = 11;
constexpr uint ReasonDeviceRemoved = 36;
constexpr uint ReasonCarrier = 40;
constexpr uint ReasonSsidNotFound = 53;

// The reasons that put the blame on the credentials: NetworkManager ran out
// of secrets to offer, or the supplicant gave up on the authentication.
inline bool isCredentialsReason(uint reason)
{
    return reason >= ReasonNoSecrets && reason <= ReasonSupplicantTimeout;
}

// The reasons that say the link itself went: the device was removed or lost
// its carrier. Nothing the credentials could change.
inline bool isLinkReason(uint reason)
{
    return reason == ReasonDeviceRemoved || reason == ReasonCarrier;
}
} // namespace Newer

// A device state's name for the log line of every state change, in either
// numbering. The names are the ones the log has always carried: 10 reads
// "Asleep" and the newer numbers 40 to 70 read as the manager's states of
// the same numbers, so a reader of old and new logs finds the same words.
QString deviceStateName(uint state);

// Whether the manager's state() answer means asleep, in either numbering.
inline bool isManagerAsleep(uint state)
{
    return state == Older::ManagerAsleep || state == Newer::ManagerAsleep;
}

// A device is up with its link when it is activated in its own generation's
// numbering.
inline bool isDeviceActivated(uint state, float release)
{
    return state == (usesNewerGeneration(release) ? Newer::DeviceActivated : Older::DeviceActivated);
}

// Below 12.0 a refused change of the system settings asks PolicyKit first.
inline bool needsPolicyKit(float release)
{
    return static_cast<double>(release) < 12.0;
}

// The object paths of a ListConnections reply, waited for. A list that cannot be
// read counts as empty: on a newer system the older services do not exist.
inline QStringList connectionPaths(QDBusPendingReply<QList<QDBusObjectPath>> reply)
{
    reply.waitForFinished();
    QStringList paths;
    if (!reply.isError())
        for (const QDBusObjectPath &path : reply.value())
            paths.append(path.path());
    return paths;
}

} // namespace NmDBus
