#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Puts the 802.1X outer (anonymous) identity of "additional_value", unchanged,
// into the connection.
// check() only reports whether fix() has run, so the settings worker applies
// it exactly once and never reports it as a problem.
class LinuxDot1XOuterIDSetting : public SettingsBase
{
public:
    LinuxDot1XOuterIDSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                             Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool m_done;
};
