/*
 * Stores the configured SSID, then searches the connections of both older settings services for
 * automatic ones of the same name. check() stops at the first match and changes no saved
 * connection, while fix() goes through both lists again and deletes each match. Both use
 * matches(), so they agree on what counts, and ssid() reads the name from the record at each call.
 */
#include "networkmanager/settings/LinuxSSIDSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingReply>

using namespace NmDBus;

LinuxSSIDSetting::LinuxSSIDSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                   Configuration *configuration, ConnectionSettings *connectionSettings,
                                   int windowId)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_systemSettings(new OrgFreedesktopNetworkManagerSettingsInterface(SystemSettingsService, SettingsPath08,
                                                                         QDBusConnection::systemBus())),
      m_userSettings(new OrgFreedesktopNetworkManagerSettingsInterface(UserSettingsService, SettingsPath08,
                                                                       QDBusConnection::systemBus())),
      m_windowId(windowId)
{
}

// Both proxies belong to this object. Their type is only forward-declared in the header, so they
// have to be deleted here, where it is complete.
LinuxSSIDSetting::~LinuxSSIDSetting()
{
    delete m_systemSettings;
    delete m_userSettings;
}

// Also the way the configured SSID reaches the connection being written and
// the texts that show it (except in a credentials-only pass, which keeps the
// connection written before).
bool LinuxSSIDSetting::check()
{
    NetworkManager networkManager(m_logger);
    if (m_configuration->getUpdateCredentialsOnly())
        return true;

    const float release = m_configuration->getReleaseNumber();
    m_logger->log(QStringLiteral("Looking for SSID : ") + ssid());
    // The connection takes the name as UTF-8 bytes, the configuration as text. Both are set before
    // the search, so they hold the SSID even when a match makes the check fail.
    m_connectionSettings->setSsid(ssid().toUtf8());
    m_configuration->setSsid(ssid());

    const QStringList systemList = connectionPaths(m_systemSettings->ListConnections());
    const QStringList userList = connectionPaths(m_userSettings->ListConnections());
    ConnectionSettings saved;
    for (const bool userService : {false, true}) {
        for (const QString &path : userService ? userList : systemList) {
            saved.reset();
            // matches() is asked only after a successful read; a connection that cannot be read
            // counts as no match and does not fail the check.
            if (networkManager.getConnectionSettings(path, userService, &saved, release) && matches(saved))
                return false;
        }
    }
    return true;
}

// Each match is deleted through the service that listed it, system ones first.
void LinuxSSIDSetting::fix()
{
    NetworkManager networkManager(m_logger);
    const float release = m_configuration->getReleaseNumber();
    // Both lists are complete before the first deletion, so removing a connection does not disturb
    // the loops.
    const QStringList systemList = connectionPaths(m_systemSettings->ListConnections());
    const QStringList userList = connectionPaths(m_userSettings->ListConnections());
    m_logger->log(QStringLiteral("Looking for '") + ssid() + QStringLiteral("' in the configuration."));

    ConnectionSettings saved;
    for (const bool userService : {false, true}) {
        for (const QString &path : userService ? userList : systemList) {
            if (path.isEmpty())
                continue;
            saved.reset();
            if (!networkManager.getConnectionSettings(path, userService, &saved, release) || !matches(saved))
                continue;
            m_logger->log(QStringLiteral("Deleted configuration for an SSID with the same name."));
            networkManager.deleteConnection(path, userService, static_cast<uint>(m_windowId), release);
        }
    }
}

bool LinuxSSIDSetting::canFix()
{
    return true;
}

// Only connections that would join the network by themselves count.
bool LinuxSSIDSetting::matches(const ConnectionSettings &saved) const
{
    // The comparison is exact: for "Cafe", a saved "cafe" is no match, nor is a saved "Cafe" with
    // automatic connection off.
    return saved.getAutoconnect() && saved.ssidText() == ssid();
}

QString LinuxSSIDSetting::ssid() const
{
    return m_setting->getAdditionalValue();
}
