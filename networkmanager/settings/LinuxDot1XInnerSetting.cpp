#include "networkmanager/settings/LinuxDot1XInnerSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

LinuxDot1XInnerSetting::LinuxDot1XInnerSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                               Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_done(false)
{
}

bool LinuxDot1XInnerSetting::check()
{
    return m_done;
}

bool LinuxDot1XInnerSetting::canFix()
{
    return true;
}

void LinuxDot1XInnerSetting::fix()
{
    const QString method = m_setting->getRequiredValue().toLower();
    m_logger->log(QStringLiteral("Setting inner type to ") + method);
    m_connectionSettings->setPhase2Auth(method);
    m_done = true;
}
