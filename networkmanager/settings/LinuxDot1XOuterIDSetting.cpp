/*
 * Copies the record's value as it stands, so upper case and an empty identity both reach the
 * connection.
 */
#include "networkmanager/settings/LinuxDot1XOuterIDSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxDot1XOuterIDSetting::fill()
{
    const QString identity = m_setting->getAdditionalValue();
    m_logger->log(QStringLiteral("Setting outer id to ") + identity + QStringLiteral("."));
    m_connectionSettings->setAnonymousIdentity(identity);
}
