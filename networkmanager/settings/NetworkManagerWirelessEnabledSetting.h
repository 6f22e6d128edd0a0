#pragma once

#include "networkmanager/settings/SettingsBase.h"

class NMManager;

// NetworkManager's wireless switch. "required_value" exactly "1" asks for it on,
// anything else for off; the fix writes the switch.
class NetworkManagerWirelessEnabledSetting : public SettingsBase
{
public:
    NetworkManagerWirelessEnabledSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                         Configuration *configuration, ConnectionSettings *connectionSettings);
    ~NetworkManagerWirelessEnabledSetting() override;

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool wanted() const;

    NMManager *m_manager;
};
