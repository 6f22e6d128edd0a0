#pragma once

#include <optional>

class DeviceSnapshot;
class Logger;

// Whether this machine has a wired and a wireless adapter, as NetworkManager
// reports them (Configuration's device queries). Each kind is asked for at
// most once over the object's life, so one object made for a whole pass
// answers every profile's TYPE condition with two D-Bus queries at most,
// instead of two per profile; given the DeviceSnapshot of a configuration
// load, it answers from that snapshot instead. Make a new object to ask
// afresh.
class DeviceKinds
{
public:
    explicit DeviceKinds(Logger *logger, DeviceSnapshot *seen = nullptr) : m_logger(logger), m_seen(seen) {}

    bool hasWired();
    bool hasWireless();

private:
    Logger *m_logger;       // not owned
    DeviceSnapshot *m_seen; // not owned; null to ask NetworkManager
    std::optional<bool> m_wired;
    std::optional<bool> m_wireless;
};
