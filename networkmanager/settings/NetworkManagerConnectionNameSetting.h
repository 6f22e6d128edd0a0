#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QList>
#include <QString>

class NMSettings09;
class NetworkManager;
class OrgFreedesktopNetworkManagerSettingsInterface;

// Gives the connection being written its name (the record's additional value)
// and makes sure no saved connection already bears it: check() puts the name
// into the connection record and looks for saved connections with that id,
// fix() deletes them. Works on both NetworkManager generations, chosen by the
// release number: below 11.1 the system and user settings services, from 11.1
// the single settings service.
class NetworkManagerConnectionNameSetting : public SettingsBase
{
public:
    // After deleting, the newer generation's fix checks again until the name
    // is gone, pausing between checks at most RecheckAttempts times.
    static constexpr int RecheckAttempts = 15;
    static constexpr int DefaultRecheckIntervalMs = 1000;

    NetworkManagerConnectionNameSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                        Configuration *configuration, ConnectionSettings *connectionSettings,
                                        int windowId);
    ~NetworkManagerConnectionNameSetting() override;

    // Set before fix(). Tests shorten the pause between re-checks.
    void setRecheckIntervalMs(int milliseconds);

    bool check() override;
    void fix() override;
    bool canFix() override;

    bool check09();
    bool check08();
    void fix09();
    void fix08();

private:
    // A saved connection found in one of the connection lists.
    struct Listed
    {
        QString path;
        bool userService;
    };

    bool checkGeneration(bool older);
    bool findNamed(NetworkManager &networkManager, const QList<Listed> &connections, float release);
    float releaseNumber() const;
    QList<Listed> list09();
    QList<Listed> list08(bool userService);
    QString name() const;

    OrgFreedesktopNetworkManagerSettingsInterface *m_systemSettings;
    OrgFreedesktopNetworkManagerSettingsInterface *m_userSettings;
    NMSettings09 *m_settings09;
    int m_windowId;
    int m_recheckIntervalMs;
};
