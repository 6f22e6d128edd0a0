#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Puts the key management named by the keyword of "required_value" (any case)
// into the connection. WEP and unknown keywords are logged and store nothing.
// check() only reports whether fix() has run, so the settings worker applies
// it exactly once and never reports it as a problem.
class LinuxKeyMgmt : public SettingsBase
{
public:
    LinuxKeyMgmt(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                 Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool m_done;
};
