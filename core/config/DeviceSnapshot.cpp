/*
 * Reads NetworkManager's device list once and turns each device's D-Bus property map into a plain
 * record. A failed call, an unexpected reply or a missing property leaves zeros and an empty name,
 * so a device that cannot be read still yields a record with its path. Lookups by path search the
 * same list first and fall back on a single read.
 */
#include "core/config/DeviceSnapshot.h"

#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <memory>

using namespace NmDBus;

namespace {

const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");

// A property of the wrong type counts as unreadable, as a typed proxy has it.
uint unsignedProperty(const QVariantMap &properties, const QString &name)
{
    const QVariant value = properties.value(name);
    return value.metaType() == QMetaType::fromType<uint>() ? value.toUInt() : 0;
}

// The device's properties; empty when the device cannot be read. One call
// with the bus's default time-out, as a proxy's property read makes.
QVariantMap deviceProperties(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(NmService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call.setArguments({DeviceInterface});
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariantMap();
    const QVariant first = reply.arguments().first();
    // A dictionary argument arrives still marshalled, as a QDBusArgument; a value of another type
    // is no property map and counts as a failed read.
    if (first.metaType() != QMetaType::fromType<QDBusArgument>())
        return QVariantMap();
    return qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
}

} // namespace

DeviceSnapshot::Device DeviceSnapshot::readDevice(const QString &path)
{
    const QVariantMap properties = deviceProperties(path);
    Device device;
    device.path = path;
    device.kind = configuredDeviceKind(unsignedProperty(properties, QStringLiteral("DeviceType")));
    device.state = unsignedProperty(properties, QStringLiteral("State"));
    const QVariant name = properties.value(QStringLiteral("Interface"));
    if (name.metaType() == QMetaType::fromType<QString>())
        device.interfaceName = name.toString();
    return device;
}

const QList<DeviceSnapshot::Device> *DeviceSnapshot::devices()
{
    if (!m_read) {
        // Set before the call, so a failed list is remembered too: later calls return null without
        // asking again.
        m_read = true;
        const std::unique_ptr<QStringList> paths(NetworkManager(m_logger).getDevices());
        if (paths) {
            m_devices.emplace();
            for (const QString &path : std::as_const(*paths)) {
                if (!path.isEmpty())
                    m_devices->append(readDevice(path));
            }
        }
    }
    return m_devices ? &*m_devices : nullptr;
}

DeviceSnapshot::Device DeviceSnapshot::device(const QString &path)
{
    if (const QList<Device> *listed = devices()) {
        for (const Device &device : *listed) {
            if (device.path == path)
                return device;
        }
    }
    // Also reached when there is no list at all. The result is not added to the snapshot, so
    // asking for the same unlisted path again costs another call.
    return readDevice(path);
}
