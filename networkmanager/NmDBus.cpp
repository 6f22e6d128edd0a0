/*
 * Builds the property-read call and names device states for the log. Neither function touches the
 * bus: the caller sends the returned message and unpacks the reply, and the state names serve
 * display only, since comparisons use the numeric constants of the header.
 */
#include "networkmanager/NmDBus.h"

namespace NmDBus {

QDBusMessage propertyRead(const QString &service, const QString &path, const QString &interface,
                          const QString &property)
{
    // The message is addressed to the standard Properties interface; the interface that owns the
    // property travels as the first argument of Get, before the property name.
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    message.setArguments({interface, property});
    return message;
}

QString deviceStateName(uint state)
{
    // One switch can serve both generations because their numbers do not collide: 3 and 20, 8 and
    // 100, and 9 and 120 are pairs with one meaning.
    switch (state) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Unmanaged");
    case 2:
        return QStringLiteral("Unavailable");
    case 3:
    case 20:
        return QStringLiteral("Disconnected");
    case 4:
        return QStringLiteral("Prepare");
    case 5:
        return QStringLiteral("Configure");
    case 6:
        return QStringLiteral("Need Authentication");
    case 7:
        return QStringLiteral("IP configuration");
    case 8:
    case 100:
        return QStringLiteral("Activated");
    case 9:
    case 120:
        return QStringLiteral("Failed");
    case 10:
        return QStringLiteral("Asleep");
    case 30:
        return QStringLiteral("Disconnecting");
    case 40:
        return QStringLiteral("Connecting");
    case 50:
        return QStringLiteral("Connected local");
    case 60:
        return QStringLiteral("Connected site");
    case 70:
        return QStringLiteral("Connected global");
    case 110:
        return QStringLiteral("Deactivating");
    default:
        return QStringLiteral("Unknown (Default)");
    }
}

} // namespace NmDBus
