#include "networkmanager/settings/LinuxPeapForceVer.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxPeapForceVer::fill()
{
    const QString text = m_setting->getRequiredValue();
    m_logger->log(QStringLiteral("Forcing PEAP version to ") + text);
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    if (ok)
        m_connectionSettings->setPeapVersion(version);
    else
        m_logger->log(QStringLiteral("Unable to convert '") + text + QStringLiteral("' to an integer!"));
}
