/*
 * Lower-cases the record's value, logs it and stores it; a name that is no known method passes
 * through too.
 */
#include "networkmanager/settings/LinuxDot1XInnerSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxDot1XInnerSetting::fill()
{
    const QString method = m_setting->getRequiredValue().toLower();
    m_logger->log(QStringLiteral("Setting inner type to ") + method);
    m_connectionSettings->setPhase2Auth(method);
}
