#pragma once

#include <optional>

class Logger;

// Whether this machine has a wired and a wireless adapter, as NetworkManager
// reports them (Configuration's device queries). Each kind is asked for at
// most once over the object's life, so one object made for a whole load
// answers every profile's TYPE condition with two D-Bus queries at most,
// instead of two per profile. Make a new object to ask afresh.
class DeviceKinds
{
public:
    explicit DeviceKinds(Logger *logger) : m_logger(logger) {}

    bool hasWired();
    bool hasWireless();

private:
    Logger *m_logger; // not owned
    std::optional<bool> m_wired;
    std::optional<bool> m_wireless;
};
