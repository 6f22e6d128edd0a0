#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Puts the 802.1X inner (phase 2) method of "required_value", in lower case,
// into the connection.
// check() only reports whether fix() has run, so the settings worker applies
// it exactly once and never reports it as a problem.
class LinuxDot1XInnerSetting : public SettingsBase
{
public:
    LinuxDot1XInnerSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                           Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool m_done;
};
