/*
 * Names the connection being written and clears away saved connections that already bear that
 * name. Both check() and fix() choose their path by the release number, then list the saved
 * connections over D-Bus and read each into a scratch ConnectionSettings to compare its id with
 * the configured name. The older path asks two settings services and the newer path one, but both
 * produce the same Listed entries, so the search in findNamed() is shared. The newer fix ends by
 * running check() again, which also writes the id into the connection record once more.
 */
#include "networkmanager/settings/NetworkManagerConnectionNameSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NMSettings09.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QThread>

using namespace NmDBus;

// The two older-generation proxies share one object path and differ only in the service name. All
// three proxies are created whatever the release, since the generation is chosen later, on each
// check or fix.
NetworkManagerConnectionNameSetting::NetworkManagerConnectionNameSetting(
    ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
    ConnectionSettings *connectionSettings, int windowId)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_systemSettings(new OrgFreedesktopNetworkManagerSettingsInterface(SystemSettingsService, SettingsPath08,
                                                                         QDBusConnection::systemBus())),
      m_userSettings(new OrgFreedesktopNetworkManagerSettingsInterface(UserSettingsService, SettingsPath08,
                                                                       QDBusConnection::systemBus())),
      m_settings09(new NMSettings09(NmService, SettingsPath09, QDBusConnection::systemBus())),
      m_windowId(windowId),
      m_recheckIntervalMs(DefaultRecheckIntervalMs)
{
}

NetworkManagerConnectionNameSetting::~NetworkManagerConnectionNameSetting()
{
    // The proxies have no QObject parent here and belong to this object. The header only
    // forward-declares their classes, so the deletes must stay where the full types are included.
    delete m_systemSettings;
    delete m_userSettings;
    delete m_settings09;
}

void NetworkManagerConnectionNameSetting::setRecheckIntervalMs(int milliseconds)
{
    m_recheckIntervalMs = milliseconds;
}

float NetworkManagerConnectionNameSetting::releaseNumber() const
{
    return m_configuration->getReleaseNumber();
}

// True means that no saved connection bears the name, or that only credentials are being updated.
bool NetworkManagerConnectionNameSetting::check()
{
    return usesNewerGeneration(releaseNumber()) ? check09() : check08();
}

void NetworkManagerConnectionNameSetting::fix()
{
    if (!usesNewerGeneration(releaseNumber()))
        fix08();
    else
        fix09();
}

bool NetworkManagerConnectionNameSetting::canFix()
{
    return true;
}

bool NetworkManagerConnectionNameSetting::check09()
{
    return checkGeneration(false);
}

// The flag selects the two lists of the older generation; check09() passes false for the single
// list.
bool NetworkManagerConnectionNameSetting::check08()
{
    return checkGeneration(true);
}

// Also the way the configured name reaches the connection being written: the
// record's id is set on every check (except in a credentials-only pass, which
// keeps the connection written before).
bool NetworkManagerConnectionNameSetting::checkGeneration(bool older)
{
    NetworkManager networkManager(m_logger);
    if (m_configuration->getUpdateCredentialsOnly())
        return true;

    const float release = releaseNumber();
    m_logger->log(QStringLiteral("Looking for Network name : ") + name());
    // The id is set before the search, so the record gets its name even when a conflict makes the
    // check fail.
    m_connectionSettings->setId(name());

    // Each entry remembers which service listed it, because reading or deleting it later needs the
    // same service.
    const QList<Listed> connections = older ? list08(false) + list08(true) : list09();
    return !findNamed(networkManager, connections, release);
}

// Stops at the first match, since one is enough to fail the check. A connection whose settings
// cannot be read is skipped and so never counts as a conflict.
bool NetworkManagerConnectionNameSetting::findNamed(NetworkManager &networkManager,
                                                    const QList<Listed> &connections, float release)
{
    ConnectionSettings saved;
    for (const Listed &connection : connections) {
        // One record serves the whole loop, so it is reset before each read to keep values of the
        // previous connection out of the comparison.
        saved.reset();
        if (!networkManager.getConnectionSettings(connection.path, connection.userService, &saved, release))
            continue;
        if (saved.getId() == name()) {
            m_logger->log(QStringLiteral("Network name \"") + name()
                          + QStringLiteral("\" was found.  Need to fix."));
            return true;
        }
    }
    return false;
}

// Deletes every readable connection with the name, not just the first, because several saved
// connections may share an id.
void NetworkManagerConnectionNameSetting::fix09()
{
    NetworkManager networkManager(m_logger);
    const float release = releaseNumber();

    bool deleted = false;
    ConnectionSettings saved;
    // The list is fetched once, before the first deletion, so deleting does not disturb the loop.
    for (const Listed &connection : list09()) {
        saved.reset();
        if (!networkManager.getConnectionSettings(connection.path, false, &saved, release))
            continue;
        if (saved.getId() != name())
            continue;
        m_logger->log(QStringLiteral("Deleting connection '") + saved.getId()
                      + QStringLiteral("' because it conflicts with our new connection name."));
        networkManager.deleteConnection(connection.path, false, static_cast<uint>(m_windowId), release);
        deleted = true;
    }
    // With nothing deleted there is nothing to wait for. Otherwise the loop below checks at once
    // and pauses only after a failed check: at the default of 1000 ms and 15 pauses it sleeps at
    // most 15 seconds, and the calling thread is blocked meanwhile.
    if (!deleted)
        return;

    // NetworkManager may list a deleted connection for a moment longer.
    for (int pauses = 0; !check() && pauses < RecheckAttempts; ++pauses)
        QThread::msleep(static_cast<unsigned long>(m_recheckIntervalMs));
}

// The user service's connections go first; a system connection with the name
// is deleted too, after a line telling that the user may have to act.
void NetworkManagerConnectionNameSetting::fix08()
{
    NetworkManager networkManager(m_logger);
    const float release = releaseNumber();
    const QList<Listed> systemList = list08(false);
    const QList<Listed> userList = list08(true);

    ConnectionSettings saved;
    // The joined list keeps the user service's entries in front, the reverse of the order used by
    // checkGeneration().
    for (const Listed &connection : userList + systemList) {
        saved.reset();
        if (!networkManager.getConnectionSettings(connection.path, connection.userService, &saved, release))
            continue;
        if (saved.getId() != name())
            continue;
        if (connection.userService)
            m_logger->log(QStringLiteral("Deleting connection '") + saved.getId()
                          + QStringLiteral("' because it conflicts with our new connection name."));
        else
            m_logger->log(QStringLiteral("Found a configuration conflict with a system profile.  "
                                         "For Ubuntu 9.10 and greater the user needs to take action."));
        // Reached for both kinds of connection, as the branch above only chooses the log line.
        // Unlike fix09(), nothing is checked again afterwards.
        networkManager.deleteConnection(connection.path, connection.userService,
                                        static_cast<uint>(m_windowId), release);
    }
}

// The newer generation has no separate user service, so the flag is false for each entry.
QList<NetworkManagerConnectionNameSetting::Listed> NetworkManagerConnectionNameSetting::list09()
{
    QList<Listed> connections;
    for (const QString &path : connectionPaths(m_settings09->ListConnections()))
        connections.append({path, false});
    return connections;
}

QList<NetworkManagerConnectionNameSetting::Listed> NetworkManagerConnectionNameSetting::list08(bool userService)
{
    OrgFreedesktopNetworkManagerSettingsInterface *service = userService ? m_userSettings : m_systemSettings;
    QList<Listed> connections;
    for (const QString &path : connectionPaths(service->ListConnections()))
        connections.append({path, userService});
    return connections;
}

QString NetworkManagerConnectionNameSetting::name() const
{
    return m_setting->getAdditionalValue();
}
