#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>
#include <QStringList>

class ConnectionSettings;
class NMSettings09;
class NetworkManager;
class OrgFreedesktopNetworkManagerSettingsInterface;
class SystemUtils;

// Finds saved connections that could make the machine join another Wi-Fi
// network than the one just configured, and turns their automatic connection
// off or deletes them, as the chosen network item's "conflict" mode says. The
// conflicting networks are the item's "ssid_conflict" list; with an empty list,
// the network the machine is connected to now (unless it is the target).
// Works on both NetworkManager generations, chosen by the release number. It
// has no setting record: the worker runs it after the last section.
class LinuxSSIDConflict : public SettingsBase
{
public:
    LinuxSSIDConflict(Logger *logger, XMLConfigParser *parser, Configuration *configuration, int windowId);
    ~LinuxSSIDConflict() override;

    bool check() override;
    void fix() override;
    bool canFix() override;

    bool check09();
    bool check08();
    void fix09();
    void fix08();

private:
    // What each check and fix gathers afresh.
    struct Conflicts
    {
        QString activeSsid;
        QString rawList;
        QStringList list;
        bool listEmpty = true;
        QString mode;
        QString targetSsid;
    };

    // How one saved connection is judged by the check.
    enum class Verdict { Next, NeedsWork, ActiveIsTarget };

    // Texts of one walk of the check.
    struct Walk
    {
        bool userService;
        QString announcing;
        QString alreadyManual;
    };

    QString readActiveSsid(bool *found);
    Conflicts readConflicts();
    QString readTargetSsid();
    bool beginCheck(bool olderGeneration, Conflicts *conflicts);
    Conflicts beginFix();
    Verdict judge(const Conflicts &conflicts, const ConnectionSettings &saved, const Walk &walk);
    void act(NetworkManager &networkManager, const Conflicts &conflicts, ConnectionSettings &saved,
             const QString &path, bool userService);
    void applyMode(NetworkManager &networkManager, const Conflicts &conflicts, const ConnectionSettings &saved,
                   const QString &path, bool userService);

    OrgFreedesktopNetworkManagerSettingsInterface *m_systemSettings;
    OrgFreedesktopNetworkManagerSettingsInterface *m_userSettings;
    NMSettings09 *m_settings09;
    SystemUtils *m_systemUtils;
    int m_windowId;
};
