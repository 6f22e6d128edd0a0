#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Puts the 802.1X EAP method of "additional_value" into the connection: lower
// case, and of a ";"-separated list only the first entry.
// check() only reports whether fix() has run, so the settings worker applies
// it exactly once and never reports it as a problem.
class LinuxDot1XEAPTypeSetting : public SettingsBase
{
public:
    LinuxDot1XEAPTypeSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                             Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool m_done;
};
