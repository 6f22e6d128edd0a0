#pragma once

#include "networkmanager/settings/SettingsBase.h"

class NMManager;

// Whether NetworkManager is awake. "required_value" exactly "1" asks for awake,
// anything else for asleep; the fix asks NetworkManager to wake or sleep.
class NetworkManagerEnabled : public SettingsBase
{
public:
    NetworkManagerEnabled(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                          Configuration *configuration, ConnectionSettings *connectionSettings);
    ~NetworkManagerEnabled() override;

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool wanted() const;

    NMManager *m_manager;
};
