#pragma once

#include "networkmanager/settings/SettingsBase.h"

class NMDevice;

// Whether NetworkManager manages the chosen interface. Reported, never fixed.
// "required_value" exactly "1" asks for a managed interface.
class NetworkManagerManagesIntSetting : public SettingsBase
{
public:
    // Binds to the device that the session state names at this moment.
    NetworkManagerManagesIntSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                    Configuration *configuration, ConnectionSettings *connectionSettings);
    ~NetworkManagerManagesIntSetting() override;

    bool check() override;

private:
    NMDevice *m_device;
};
