#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Forces the PEAP version of "required_value" (a decimal number) in the
// connection; a value that is not a number leaves the version as it was.
// check() only reports whether fix() has run, so the settings worker applies
// it exactly once and never reports it as a problem.
class LinuxPeapForceVer : public SettingsBase
{
public:
    LinuxPeapForceVer(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                      Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool m_done;
};
