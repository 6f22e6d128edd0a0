/*
 * Logs the raw text before it is parsed, so a value that is no number still shows up there.
 */
#include "networkmanager/settings/LinuxPeapForceVer.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxPeapForceVer::fill()
{
    m_logger->log(QStringLiteral("Forcing PEAP version to ") + m_setting->getRequiredValue());
    if (const std::optional<int> version = requiredNumber())
        m_connectionSettings->setPeapVersion(*version);
}
