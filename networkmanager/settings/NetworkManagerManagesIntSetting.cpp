/*
 * Compares the managed flag of one network device with the value the setting record asks for, and
 * logs a mismatch. The device proxy is bound once in the constructor, so each check asks about the
 * same device even if the configuration names another one later.
 */
#include "networkmanager/settings/NetworkManagerManagesIntSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>

NetworkManagerManagesIntSetting::NetworkManagerManagesIntSetting(ConfigSetting *setting, Logger *logger,
                                                                 XMLConfigParser *parser,
                                                                 Configuration *configuration,
                                                                 ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_device(new NMDevice(NmDBus::NmService, configuration->getDevicePath(),
                            QDBusConnection::systemBus(), nullptr))
{
}

NetworkManagerManagesIntSetting::~NetworkManagerManagesIntSetting()
{
    delete m_device;
}

// With no device chosen, or no answer, the interface counts as unmanaged.
bool NetworkManagerManagesIntSetting::check()
{
    // Values such as "true" or an empty string count as not wanted. Without an answer from the
    // device, "1" therefore fails and "0" passes.
    const bool wanted = m_setting->getRequiredValue() == QLatin1String("1");
    if (m_device->managed() == wanted)
        return true;
    m_logger->log(QStringLiteral("Interface management isn't in the state it needs to be."));
    return false;
}
