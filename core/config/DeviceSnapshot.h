#pragma once

#include <QList>
#include <QString>

#include <optional>

class Logger;

// NetworkManager's devices as one moment saw them: the device list and, for
// each device, its kind, state and interface name. The first question reads
// them all, with one call for the list and one Properties.GetAll per device,
// and the answers are kept for the object's life. One object made for a
// configuration load lets the conditions, the interface choice and the
// routing judge the same machine with a handful of messages, where a proxy
// per property read cost about ten times as many. Make a new object to ask
// afresh. Used by one thread at a time.
class DeviceSnapshot
{
public:
    struct Device
    {
        QString path;
        // The configuration's kind (a veth end counts as wired); 0 when the
        // device could not be read.
        uint kind = 0;
        uint state = 0; // 0 when the device could not be read
        QString interfaceName; // empty when the device could not be read
    };

    explicit DeviceSnapshot(Logger *logger) : m_logger(logger) {}

    // The devices in NetworkManager's order, without empty paths; null when
    // NetworkManager gave no list.
    const QList<Device> *devices();
    // The device at the path: from the snapshot when it lists the path,
    // otherwise read now on its own.
    Device device(const QString &path);

    // One device read now, for a question about a single path. A device that
    // NetworkManager does not know reads as kind 0 with an empty name.
    static Device readDevice(const QString &path);

private:
    Logger *m_logger; // not owned
    bool m_read = false;
    std::optional<QList<Device>> m_devices;
};
