/*
 * Compares the saved connections with the conflict list, or with the live SSID when there is no
 * list, and reports or changes those that match. check() and fix() pick their pair by release
 * number: the checks pass what beginCheck() gathered to judge(), path by path, and the fixes pass
 * what beginFix() gathered to act(), which hands matches to applyMode(). Nothing gathered is kept
 * between a check and a fix, so a fix works on the state it finds itself. The credentials-only
 * test is made in beginCheck() alone; the fixes have no such stop.
 */
#include "networkmanager/settings/LinuxSSIDConflict.h"

#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/SettingIds.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NMSettings09.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingReply>

#include <memory>

using namespace NmDBus;

namespace {

// "0" turns conflicting connections to manual; any other mode deletes them.
const QString ManualMode = QStringLiteral("0");

} // namespace

// The base gets null for both the setting and the connection record, so code in this class must
// use neither; it works from the parser and the configuration. The D-Bus proxies are all built
// whatever the release is, and which of them is asked is decided later, in check() and fix().
LinuxSSIDConflict::LinuxSSIDConflict(Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                                     int windowId)
    : SettingsBase(nullptr, logger, parser, configuration, nullptr),
      m_systemSettings(new OrgFreedesktopNetworkManagerSettingsInterface(SystemSettingsService, SettingsPath08,
                                                                         QDBusConnection::systemBus())),
      m_userSettings(new OrgFreedesktopNetworkManagerSettingsInterface(UserSettingsService, SettingsPath08,
                                                                       QDBusConnection::systemBus())),
      m_settings09(new NMSettings09(NmService, SettingsPath09, QDBusConnection::systemBus())),
      m_systemUtils(new SystemUtils()),
      m_windowId(windowId)
{
}

// This class owns the four objects. The destructor has to stand in this file, because the header
// only forward-declares their types and delete needs the complete ones.
LinuxSSIDConflict::~LinuxSSIDConflict()
{
    delete m_systemSettings;
    delete m_userSettings;
    delete m_settings09;
    delete m_systemUtils;
}

// True means that nothing has to be changed, which covers a credentials-only pass as well as a
// search without a match.
bool LinuxSSIDConflict::check()
{
    const bool clear = usesNewerGeneration(m_configuration->getReleaseNumber()) ? check09() : check08();
    m_logger->log(clear ? QStringLiteral("No SSIDs are conflicting.")
                        : QStringLiteral("There are conflicting SSIDs.  Will attempt to fix..."));
    return clear;
}

void LinuxSSIDConflict::fix()
{
    if (usesNewerGeneration(m_configuration->getReleaseNumber()))
        fix09();
    else
        fix08();
}

bool LinuxSSIDConflict::canFix()
{
    return true;
}

bool LinuxSSIDConflict::check09()
{
    ConnectionSettings saved;
    NetworkManager networkManager(m_logger);
    Conflicts conflicts;
    if (!beginCheck(false, &conflicts))
        return true;

    const float release = m_configuration->getReleaseNumber();
    const Walk walk{false, QStringLiteral("Looking at system SSID "),
                    QStringLiteral("     SSID is being ignored because it is already manual.")};
    for (const QString &path : connectionPaths(m_settings09->ListConnections())) {
        // One record serves for all paths, so it is reset first; otherwise values of the
        // connection before could be judged as this one's.
        saved.reset();
        networkManager.getConnectionSettings(path, false, &saved, release);
        const Verdict verdict = judge(conflicts, saved, walk);
        if (verdict == Verdict::NeedsWork)
            return false;
        // This verdict rests on the live and the target SSID, not on the saved connection, so no
        // later path could still give NeedsWork.
        if (verdict == Verdict::ActiveIsTarget)
            return true;
    }
    return true;
}

bool LinuxSSIDConflict::check08()
{
    ConnectionSettings saved;
    NetworkManager networkManager(m_logger);
    Conflicts conflicts;
    if (!beginCheck(true, &conflicts))
        return true;

    const float release = m_configuration->getReleaseNumber();
    const QStringList systemList = connectionPaths(m_systemSettings->ListConnections());
    const QStringList userList = connectionPaths(m_userSettings->ListConnections());
    const Walk systemWalk{false, QStringLiteral("Looking at system SSID "),
                          QStringLiteral("     Ignoring SSID since it is already set to manual.")};
    const Walk userWalk{true, QStringLiteral("Looking at user SSID "),
                        QStringLiteral("     Ignoring SSID because it is already set to manual.")};

    // The walk's userService flag picks the list and also tells getConnectionSettings() which
    // service the path belongs to; the two must agree.
    for (const Walk &walk : {systemWalk, userWalk}) {
        for (const QString &path : walk.userService ? userList : systemList) {
            saved.reset();
            networkManager.getConnectionSettings(path, walk.userService, &saved, release);
            const Verdict verdict = judge(conflicts, saved, walk);
            if (verdict == Verdict::NeedsWork)
                return false;
            // Ends this walk; the user walk is the last one.
            if (verdict == Verdict::ActiveIsTarget)
                break;
        }
    }
    return true;
}

void LinuxSSIDConflict::fix09()
{
    ConnectionSettings saved;
    NetworkManager networkManager(m_logger);
    const float release = m_configuration->getReleaseNumber();
    Conflicts conflicts = beginFix();
    // beginFix() leaves the target empty. It is needed here because act() compares with it when it
    // removes older copies, a step that the older generation never reaches.
    conflicts.targetSsid = readTargetSsid();
    m_logger->log(QStringLiteral("Target SSID : ") + conflicts.targetSsid);

    // The list is taken once, before the first change, so deleting a connection does not disturb
    // the walk.
    for (const QString &path : connectionPaths(m_settings09->ListConnections())) {
        saved.reset();
        networkManager.getConnectionSettings(path, false, &saved, release);
        act(networkManager, conflicts, saved, path, false);
    }
}

void LinuxSSIDConflict::fix08()
{
    ConnectionSettings saved;
    NetworkManager networkManager(m_logger);
    const float release = m_configuration->getReleaseNumber();
    const Conflicts conflicts = beginFix();

    const QStringList systemList = connectionPaths(m_systemSettings->ListConnections());
    const QStringList userList = connectionPaths(m_userSettings->ListConnections());
    // User connections first: they are the ones the desktop session joins by itself.
    for (const bool userService : {true, false}) {
        for (const QString &path : userService ? userList : systemList) {
            saved.reset();
            networkManager.getConnectionSettings(path, userService, &saved, release);
            act(networkManager, conflicts, saved, path, userService);
        }
    }
}

// The first steps of both checks; false when the check is over at once (a
// pass that only updates credentials changes no other connection).
bool LinuxSSIDConflict::beginCheck(bool olderGeneration, Conflicts *conflicts)
{
    bool found = false;
    // Read before the credentials-only test, so the log names the live network in that pass too.
    const QString activeSsid = readActiveSsid(&found);
    if (found)
        m_logger->log(QStringLiteral("We are currently connected to : ") + activeSsid);
    else
        m_logger->log(QStringLiteral("Couldn't get the current SSID!"));
    if (olderGeneration)
        m_logger->log(QStringLiteral("Active SSID is '") + activeSsid + QStringLiteral("'."));
    if (m_configuration->getUpdateCredentialsOnly())
        return false;

    m_logger->log(QStringLiteral("Checking for conflicting SSIDs."));
    *conflicts = readConflicts();
    // readConflicts() returns a whole new record, so the SSIDs have to be filled in after it; set
    // earlier, they would be overwritten.
    conflicts->activeSsid = activeSsid;
    if (!conflicts->listEmpty)
        m_logger->log(QStringLiteral("Conflict list contains ") + QString::number(conflicts->list.size())
                      + QStringLiteral(" item(s)"));
    else
        m_logger->log(QStringLiteral("Conflict list is empty.  Looking for anything!"));
    conflicts->targetSsid = readTargetSsid();
    m_logger->log(QStringLiteral("Target SSID : ") + conflicts->targetSsid);
    return true;
}

// The first steps of both fixes: the live SSID and the conflict list.
LinuxSSIDConflict::Conflicts LinuxSSIDConflict::beginFix()
{
    bool found = false;
    const QString activeSsid = readActiveSsid(&found);
    m_logger->log(QStringLiteral("Fixing conflicting SSIDs."));
    Conflicts conflicts = readConflicts();
    conflicts.activeSsid = activeSsid;
    m_logger->log(QStringLiteral("Active SSID : ") + activeSsid);
    return conflicts;
}

// Decides on one saved connection without changing it. First the connection has to be a
// conflicting one, by the list or by the live SSID; only then does the mode decide whether there
// is work left.
LinuxSSIDConflict::Verdict LinuxSSIDConflict::judge(const Conflicts &conflicts, const ConnectionSettings &saved,
                                                    const Walk &walk)
{
    const QString ssid = saved.ssidText();
    if (ssid.isEmpty())
        return Verdict::Next;
    m_logger->log(walk.announcing + ssid);

    // With the list "Cafe;Guest" while connected to "Cafe", a saved "Guest" goes on to the mode
    // test, and a saved "Cafe" or "Home" is passed over.
    if (!conflicts.listEmpty) {
        // The live connection itself is left alone by the check.
        if (!conflicts.list.contains(ssid) || ssid == conflicts.activeSsid)
            return Verdict::Next;
    } else {
        // With neither a list nor a live SSID there is nothing to compare with, so no saved
        // connection counts as conflicting.
        if (conflicts.activeSsid.isEmpty())
            return Verdict::Next;
        if (conflicts.activeSsid == conflicts.targetSsid) {
            m_logger->log(QStringLiteral("Active and target match.  Skipping."));
            return Verdict::ActiveIsTarget;
        }
        if (ssid != conflicts.activeSsid)
            return Verdict::Next;
    }

    // In a deleting mode the mere existence of the connection is work to do, even if it is already
    // manual. An empty mode is not "0" and therefore deletes too.
    if (conflicts.mode != ManualMode) {
        m_logger->log(QStringLiteral("     SSID needs to be deleted."));
        return Verdict::NeedsWork;
    }
    // In manual mode only a connection that still connects by itself needs work, so once the flag
    // is off the next check passes it.
    if (saved.getAutoconnect()) {
        m_logger->log(QStringLiteral("     SSID needs to be set to manual."));
        return Verdict::NeedsWork;
    }
    m_logger->log(walk.alreadyManual);
    return Verdict::Next;
}

// Changes one saved connection where judge() would only report it. The tests are not the same:
// with a list, each listed SSID is treated here, the live one included.
void LinuxSSIDConflict::act(NetworkManager &networkManager, const Conflicts &conflicts, ConnectionSettings &saved,
                            const QString &path, bool userService)
{
    const QString ssid = saved.ssidText();
    if (ssid.isEmpty())
        return;

    if (!conflicts.listEmpty) {
        if (conflicts.list.contains(ssid))
            applyMode(networkManager, conflicts, saved, path, userService);
        return;
    }

    // Set only when applyMode() has deleted this path, so that the code below does not delete it a
    // second time. After a switch to manual it stays false and the path can still be removed as an
    // older copy.
    bool deleted = false;
    if (!conflicts.activeSsid.isEmpty() && conflicts.activeSsid == ssid) {
        applyMode(networkManager, conflicts, saved, path, userService);
        deleted = conflicts.mode != ManualMode;
    }

    // Newer generation: older copies of the connection written in this run go.
    // Without a connection written in this run there is nothing to keep, and
    // deleting would leave the network without any saved connection.
    const float release = m_configuration->getReleaseNumber();
    // Example without a list, live "Cafe", target "Office", new connection at path 7: "Cafe" got
    // its mode above and stops here, "Office" at path 5 is deleted below, and "Office" at path 7
    // is kept.
    if (deleted || !usesNewerGeneration(release) || ssid != conflicts.targetSsid)
        return;
    const QString newPath = m_configuration->getNewConnectionPath();
    if (newPath.isEmpty()) {
        m_logger->log(QStringLiteral("No new connection was written; keeping ") + saved.getId()
                      + QStringLiteral(" at ") + path);
        return;
    }
    if (path == newPath)
        return;
    m_logger->log(QStringLiteral("Deleting ") + saved.getId() + QStringLiteral(" at ") + path);
    networkManager.deleteConnection(path, userService, static_cast<uint>(m_windowId), release);
}

// "Set to manual" changes only the automatic-connection flag of the saved
// connection: its own settings are sent back, so nothing of the connection
// being written in this run is copied into it.
void LinuxSSIDConflict::applyMode(NetworkManager &networkManager, const Conflicts &conflicts,
                                  const ConnectionSettings &saved, const QString &path, bool userService)
{
    const float release = m_configuration->getReleaseNumber();
    const uint windowId = static_cast<uint>(m_windowId);
    if (conflicts.mode == ManualMode) {
        m_logger->log(QStringLiteral("Setting ") + saved.getId() + QStringLiteral(" to manual connection."));
        NmSettingsMap changes;
        changes.setValue(QStringLiteral("connection"), QStringLiteral("autoconnect"), false);
        // The service flag is negated for this call, while deleteConnection() below takes
        // userService as it is. Passing both the same way would address the wrong service.
        networkManager.updateSavedConnection(!userService, path, changes, windowId, release);
        return;
    }
    m_logger->log(QStringLiteral("Deleting ") + saved.getId() + QStringLiteral(" at ") + path);
    networkManager.deleteConnection(path, userService, windowId, release);
}

// found tells whether there is a live connection at all, not whether it has an SSID; without one
// the result is an empty string. The caller owns the settings object returned by SystemUtils,
// hence the unique_ptr.
QString LinuxSSIDConflict::readActiveSsid(bool *found)
{
    std::unique_ptr<ConnectionSettings> live(m_systemUtils->getLiveConnectionSettings(m_logger, m_configuration));
    *found = live != nullptr;
    return live ? live->ssidText() : QString();
}

LinuxSSIDConflict::Conflicts LinuxSSIDConflict::readConflicts()
{
    Conflicts conflicts;
    const NetworkItem item = m_parser->getNetworkItem(m_configuration->getNetworkIndex());
    conflicts.rawList = item.getSsidConflict();
    conflicts.mode = item.getConflict();
    // Empty parts are kept: a trailing ";" adds one that never matches, and a
    // leading one makes the whole list count as empty.
    conflicts.list = conflicts.rawList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // An empty text splits into one empty part, not into none, so the first part decides. "Cafe;"
    // counts as a list, ";Cafe" and "" do not. Testing isEmpty() first keeps first() off an empty
    // list.
    conflicts.listEmpty = conflicts.list.isEmpty() || conflicts.list.first().isEmpty();
    m_logger->log(QStringLiteral("Checking conflict list of : ") + conflicts.rawList);
    return conflicts;
}

// Looked up afresh from the network and profile indexes, so it follows the choice that the
// configuration holds at the time of the call.
QString LinuxSSIDConflict::readTargetSsid()
{
    return m_parser->getNetworkItem(m_configuration->getNetworkIndex())
        .getProfile(m_configuration->getProfileIndex())
        .getSetting(SectionId::Connection, SettingId::Ssid)
        .getAdditionalValue();
}
