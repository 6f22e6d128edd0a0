#pragma once

#include "desktop/InterfacesFileReader.h"
#include "networkmanager/settings/SettingsBase.h"

// Whether the system's interfaces file leaves the chosen interface to
// NetworkManager: an "auto" or "iface" line naming it keeps NetworkManager
// away from it. A file that cannot be read names nothing. Reported, never
// fixed.
class InterfacesFileBlocking : public SettingsBase
{
public:
    InterfacesFileBlocking(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                           Configuration *configuration, ConnectionSettings *connectionSettings,
                           const QString &interfacesFile = QString::fromLatin1(InterfacesFileReader::DefaultPath));

    bool check() override;
    bool canFix() override;
    QString description() override;

private:
    QString m_interfacesFile;
};
