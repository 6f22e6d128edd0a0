/*
 * Fails when the interfaces file claims the configured interface, and passes otherwise. Each
 * check() builds a new reader and loads the file again, so an edit made between two checks is
 * seen.
 */
#include "desktop/InterfacesFileBlocking.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"

InterfacesFileBlocking::InterfacesFileBlocking(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                               Configuration *configuration,
                                               ConnectionSettings *connectionSettings,
                                               const QString &interfacesFile)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_interfacesFile(interfacesFile)
{
}

bool InterfacesFileBlocking::check()
{
    InterfacesFileReader reader(m_logger, m_interfacesFile);
    if (reader.load() != 0) {
        m_logger->log(QStringLiteral("Unable to open /etc/network/interfaces."));
        return true;
    }
    const QString interface = m_configuration->getInterfaceName();
    m_logger->log(QStringLiteral("Checking interfaces file state for ") + interface);
    // With "iface eth0 inet dhcp" in the file this is false for eth0 and true for eth0:1, as names
    // must match whole.
    return !reader.contains(interface);
}

bool InterfacesFileBlocking::canFix()
{
    return false;
}

QString InterfacesFileBlocking::description()
{
    return m_configuration->getInterfaceName() + QStringLiteral(" cannot be configured by /etc/network/interfaces.");
}
