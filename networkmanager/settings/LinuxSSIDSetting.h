#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>
#include <QStringList>

class OrgFreedesktopNetworkManagerSettingsInterface;

// Gives the connection being written its Wi-Fi network name (the record's
// additional value) and removes saved connections of the older NetworkManager
// generation that would join a network of that name by themselves. check()
// records the SSID in the connection record and the session state and looks
// for saved automatic connections with it; fix() deletes them. Only the older
// generation's system and user settings services are consulted: on a newer
// system their lists are empty and the check only records the SSID.
class LinuxSSIDSetting : public SettingsBase
{
public:
    LinuxSSIDSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                     Configuration *configuration, ConnectionSettings *connectionSettings, int windowId);
    ~LinuxSSIDSetting() override;

    bool check() override;
    void fix() override;
    bool canFix() override;

private:
    bool matches(const ConnectionSettings &saved) const;
    QString ssid() const;

    OrgFreedesktopNetworkManagerSettingsInterface *m_systemSettings;
    OrgFreedesktopNetworkManagerSettingsInterface *m_userSettings;
    int m_windowId;
};
