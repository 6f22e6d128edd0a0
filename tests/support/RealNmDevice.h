#pragma once

#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QString>

// What tests run by with-real-nm ask of the device it manages. Plain messages
// rather than QDBusInterface, whose introspected meta-objects stay cached for
// the life of the connection.
namespace RealNmDevice {

// A variable with-real-nm exported (BH_REALNM_...).
inline QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// How often the authenticator has logged the event (CTRL-EVENT-EAP-SUCCESS,
// say) so far.
inline int hostapdEvents(const char *event)
{
    return int(readFile(env("BH_REALNM_HOSTAPD_LOG")).count(event));
}

// The managed device's State property; 0 when it cannot be read.
inline uint state()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                      env("BH_REALNM_DEVICE_PATH"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("State")});
    const QDBusReply<QDBusVariant> reply = QDBusConnection::systemBus().call(get);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
}

} // namespace RealNmDevice
