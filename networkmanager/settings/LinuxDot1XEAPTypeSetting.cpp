/*
 * Logs the value before and after the cut.
 */
#include "networkmanager/settings/LinuxDot1XEAPTypeSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"

void LinuxDot1XEAPTypeSetting::fill()
{
    QString eap = m_setting->getAdditionalValue().toLower();
    m_logger->log(QStringLiteral("Config EAP type setting : ") + eap);
    // "PEAP;TTLS" arrives as "peap;ttls" and becomes "peap". Empty parts are kept, so ";ttls"
    // gives an empty method.
    if (eap.contains(QLatin1Char(';')))
        eap = eap.split(QLatin1Char(';'), Qt::KeepEmptyParts).first();
    m_logger->log(QStringLiteral("Setting EAP type to : ") + eap);
    m_connectionSettings->setEap(eap);
}
