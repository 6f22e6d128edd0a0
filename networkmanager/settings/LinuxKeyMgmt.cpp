/*
 * Translates a configuration keyword into NetworkManager's key management name through one chain
 * of comparisons; the log shows the keyword as it was written.
 */
#include "networkmanager/settings/LinuxKeyMgmt.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxKeyMgmt::fill()
{
    const QString keyword = m_setting->getRequiredValue();
    m_logger->log(QStringLiteral("Setting key management type to : ") + keyword);
    const QString upper = keyword.toUpper();
    // "wpa2_personal" and "WPA_PERSONAL" both give "wpa-psk", so the WPA version is lost here.
    // OPEN stores an empty string, whereas the WEP branch leaves the earlier value.
    if (upper == QLatin1String("DOT1X_WEP"))
        m_connectionSettings->setKeyMgmt(QStringLiteral("ieee8021x"));
    else if (upper == QLatin1String("OPEN"))
        m_connectionSettings->setKeyMgmt(QString());
    else if (upper == QLatin1String("WEP"))
        m_logger->log(QStringLiteral("Configuration attempted to set WEP.  WEP isn't supported."));
    else if (upper == QLatin1String("WPA2_ENTERPRISE") || upper == QLatin1String("WPA_ENTERPRISE"))
        m_connectionSettings->setKeyMgmt(QStringLiteral("wpa-eap"));
    else if (upper == QLatin1String("WPA2_PERSONAL") || upper == QLatin1String("WPA_PERSONAL"))
        m_connectionSettings->setKeyMgmt(QStringLiteral("wpa-psk"));
    else
        m_logger->log(QStringLiteral("Unknown key management type requested : ") + keyword);
}
