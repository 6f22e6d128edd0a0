#pragma once

// Device sets for the NetworkManager double (tests/support/with-nm-double),
// written the same way for both generations.

#include "support/NmDouble.h"

#include <QDBusObjectPath>
#include <QHash>
#include <QList>
#include <QStringList>

namespace DoubleDevices {

// A release number of the double's generation, as the session state reads it.
inline QString release()
{
    return NmDouble::isOlderGeneration() ? QStringLiteral("10.04") : QStringLiteral("12.04");
}

// "up" is the activated state of the double's generation (8 or 100), "down"
// the disconnected one (3 or 30).
inline uint stateNumber(const QString &word)
{
    const bool up = word == QLatin1String("up");
    if (NmDouble::isOlderGeneration())
        return up ? 8 : 3;
    return up ? 100 : 30;
}

// Replaces the devices the double lists with new ones, written as
// "kind up|down [a.b.c.d]" entries separated by commas, e.g. "eth up 10.1.2.3,
// wifi down". Kinds: eth (type 1), wifi (type 2), veth (type 20, a wired end of a
// veth pair), modem (type 8). Every device
// gets a fresh name, which is also its interface name. Returns the paths in
// order; addresses (optional, 0 when absent) land in *addresses by path.
inline QStringList replace(const QString &devices, QHash<QString, quint32> *addresses = nullptr)
{
    static int serial = 0;
    const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
    NmDouble::setProperty(NmDouble::Service::Manager, manager, QStringLiteral("org.freedesktop.NetworkManager"),
                          QStringLiteral("Devices"), QVariant::fromValue(QList<QDBusObjectPath>()));
    QStringList paths;
    const QStringList entries = devices.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QStringList fields = entry.simplified().split(QLatin1Char(' '));
        const QString kind = fields.value(0);
        const uint state = stateNumber(fields.value(1));
        const QString name = kind + QString::number(++serial);
        const QString path = kind == QLatin1String("wifi") ? NmDouble::addWifiDevice(name, name, state)
                                                           : NmDouble::addEthernetDevice(name, name, state);
        const uint otherType = kind == QLatin1String("modem") ? 8u : kind == QLatin1String("veth") ? 20u : 0u;
        if (otherType != 0)
            NmDouble::setProperty(NmDouble::Service::Manager, path,
                                  QStringLiteral("org.freedesktop.NetworkManager.Device"),
                                  QStringLiteral("DeviceType"), QVariant::fromValue(otherType));
        quint32 address = 0;
        for (const QString &octet : fields.value(2).split(QLatin1Char('.'), Qt::SkipEmptyParts))
            address = (address << 8) | octet.toUInt();
        if (addresses)
            addresses->insert(path, address);
        paths.append(path);
    }
    return paths;
}

// The interface name the double gave the device at the path.
inline QString interfaceOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace DoubleDevices
