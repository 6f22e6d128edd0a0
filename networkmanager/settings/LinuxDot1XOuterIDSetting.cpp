#include "networkmanager/settings/LinuxDot1XOuterIDSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

LinuxDot1XOuterIDSetting::LinuxDot1XOuterIDSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                                   Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_done(false)
{
}

bool LinuxDot1XOuterIDSetting::check()
{
    return m_done;
}

bool LinuxDot1XOuterIDSetting::canFix()
{
    return true;
}

void LinuxDot1XOuterIDSetting::fix()
{
    const QString identity = m_setting->getAdditionalValue();
    m_logger->log(QStringLiteral("Setting outer id to ") + identity + QStringLiteral("."));
    m_connectionSettings->setAnonymousIdentity(identity);
    m_done = true;
}
