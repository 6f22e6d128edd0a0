#pragma once

#include "networkmanager/settings/SettingsBase.h"

class NMManager;

// The radio's hardware switch. Only the user can move it, so the setting is
// reported, never fixed. "required_value" exactly "1" asks for it on.
class NetworkManagerWirelessHWEnabledSetting : public SettingsBase
{
public:
    NetworkManagerWirelessHWEnabledSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                           Configuration *configuration,
                                           ConnectionSettings *connectionSettings);
    ~NetworkManagerWirelessHWEnabledSetting() override;

    bool check() override;

private:
    NMManager *m_manager;
};
