#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Whether a program runs. "additional_value" names it (matched as part of
// each visible process's executable path); "required_value" exactly "1" asks
// for it to run, anything else for it not to. Reported, never fixed.
class ProcessStateSetting : public SettingsBase
{
public:
    ProcessStateSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                        Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
};
