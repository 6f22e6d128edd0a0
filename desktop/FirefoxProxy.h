#pragma once

#include "desktop/FirefoxProfileList.h"
#include "networkmanager/settings/SettingsBase.h"

#include <memory>

// Puts the proxy mode of every Firefox profile of the user in line with the
// network's. "required_value" is the mode the desktop proxy setting reads from
// the same record: 1 (automatic detection) needs network.proxy.type 2 in
// every profile; 0, 2 and 3 need no network.proxy.type line at all. The fix
// ends the user's running Firefox first, so it cannot write the old
// preferences back.
class FirefoxProxy : public SettingsBase
{
public:
    // The profile list is read here, once for the check, fix and check again.
    FirefoxProxy(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                 ConnectionSettings *connectionSettings,
                 const QString &workingFile = FirefoxProfileList::defaultWorkingFile());
    ~FirefoxProxy() override;

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    // The proxy type the mode asks for; false for a mode without one.
    bool typeForMode(int mode, int *type);
    void stopFirefox();

    std::unique_ptr<FirefoxProfileList> m_profiles;
};
