#include "networkmanager/settings/LinuxSSIDPSKSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxSSIDPSKSetting::fill()
{
    // The key itself stays out of the log.
    m_logger->log(QStringLiteral("Setting PSK."));
    m_connectionSettings->setPsk(m_setting->getAdditionalValue());
}
