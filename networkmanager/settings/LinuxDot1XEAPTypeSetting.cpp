#include "networkmanager/settings/LinuxDot1XEAPTypeSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

LinuxDot1XEAPTypeSetting::LinuxDot1XEAPTypeSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                                   Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_done(false)
{
}

bool LinuxDot1XEAPTypeSetting::check()
{
    return m_done;
}

bool LinuxDot1XEAPTypeSetting::canFix()
{
    return true;
}

void LinuxDot1XEAPTypeSetting::fix()
{
    QString eap = m_setting->getAdditionalValue().toLower();
    m_logger->log(QStringLiteral("Config EAP type setting : ") + eap);
    if (eap.contains(QLatin1Char(';')))
        eap = eap.split(QLatin1Char(';'), Qt::KeepEmptyParts).first();
    m_logger->log(QStringLiteral("Setting EAP type to : ") + eap);
    m_connectionSettings->setEap(eap);
    m_done = true;
}
