/*
 * Reads NetworkManager's wireless switch and compares it with the setting record, or writes the
 * wanted value to it. Both directions use one proxy on the system bus, and wanted() gives check()
 * and fix() the same reading of the record.
 */
#include "networkmanager/settings/NetworkManagerWirelessEnabledSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>

NetworkManagerWirelessEnabledSetting::NetworkManagerWirelessEnabledSetting(
    ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
    ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_manager(new NMManager(NmDBus::NmService, NmDBus::NmPath, QDBusConnection::systemBus(), nullptr))
{
}

NetworkManagerWirelessEnabledSetting::~NetworkManagerWirelessEnabledSetting()
{
    delete m_manager;
}

bool NetworkManagerWirelessEnabledSetting::wanted() const
{
    return m_setting->getRequiredValue() == QLatin1String("1");
}

// An unreadable property counts as off.
bool NetworkManagerWirelessEnabledSetting::check()
{
    const bool enabled = m_manager->wirelessEnabled();
    // From here on the two values differ, so the switch's state alone tells which message fits.
    if (enabled == wanted())
        return true;
    m_logger->log(enabled ? QStringLiteral("Wireless is enabled, but shouldn't be.")
                          : QStringLiteral("Wireless isn't enabled, but should be."));
    return false;
}

// The outcome of the write is left to the next check.
void NetworkManagerWirelessEnabledSetting::fix()
{
    m_logger->log(wanted() ? QStringLiteral("Turning wireless on.") : QStringLiteral("Turning wireless off."));
    // Written without reading the switch first, so calling fix() when the value already matches
    // just writes the same value again.
    m_manager->setWirelessEnabled(wanted());
}

bool NetworkManagerWirelessEnabledSetting::canFix()
{
    return true;
}
