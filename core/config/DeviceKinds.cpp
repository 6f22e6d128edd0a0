/*
 * Asks through a throwaway Configuration; the test is on the optional, so a stored false is not
 * asked again.
 */
#include "core/config/DeviceKinds.h"

#include "core/config/Configuration.h"

bool DeviceKinds::hasWired()
{
    if (!m_wired)
        m_wired = Configuration(m_logger).hasWiredDevice(m_seen);
    return *m_wired;
}

bool DeviceKinds::hasWireless()
{
    if (!m_wireless)
        m_wireless = Configuration(m_logger).hasWirelessDevice(m_seen);
    return *m_wireless;
}
