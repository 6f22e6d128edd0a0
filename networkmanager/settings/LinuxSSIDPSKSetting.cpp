#include "networkmanager/settings/LinuxSSIDPSKSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

LinuxSSIDPSKSetting::LinuxSSIDPSKSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                         Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_done(false)
{
}

bool LinuxSSIDPSKSetting::check()
{
    return m_done;
}

bool LinuxSSIDPSKSetting::canFix()
{
    return true;
}

void LinuxSSIDPSKSetting::fix()
{
    // The key itself stays out of the log.
    m_logger->log(QStringLiteral("Setting PSK."));
    m_connectionSettings->setPsk(m_setting->getAdditionalValue());
    m_done = true;
}
