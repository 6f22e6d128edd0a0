/*
 * Compares the radio's hardware switch, as NetworkManager reports it, with the setting record and
 * logs a mismatch.
 */
#include "networkmanager/settings/NetworkManagerWirelessHWEnabledSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>

NetworkManagerWirelessHWEnabledSetting::NetworkManagerWirelessHWEnabledSetting(
    ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
    ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_manager(new NMManager(NmDBus::NmService, NmDBus::NmPath, QDBusConnection::systemBus(), nullptr))
{
}

NetworkManagerWirelessHWEnabledSetting::~NetworkManagerWirelessHWEnabledSetting()
{
    delete m_manager;
}

// An unreadable property counts as off.
bool NetworkManagerWirelessHWEnabledSetting::check()
{
    // Compared as a boolean, so a record of "0" fails while the switch is on. If the property
    // cannot be read, "1" fails and "0" passes.
    const bool wanted = m_setting->getRequiredValue() == QLatin1String("1");
    if (m_manager->wirelessHardwareEnabled() == wanted)
        return true;
    m_logger->log(
        QStringLiteral("The wireless 'kill switch' isn't in the correct state.  Asking user to fix it."));
    return false;
}
