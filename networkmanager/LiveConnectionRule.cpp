/*
 * Takes the decisions for a walk over active connections while the caller does the D-Bus reading:
 * first the session state, then device and saved connection path for each entry, and the name at
 * the end. The answers are plain yes or no. Nothing but the logger is kept between calls, so a new
 * object for each question decides the same as one used throughout.
 */
#include "networkmanager/LiveConnectionRule.h"

#include "core/Logger.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSection.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/SettingIds.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NetworkManager.h"

LiveConnectionRule::LiveConnectionRule(Logger *logger)
    : m_logger(logger)
{
}

bool LiveConnectionRule::canCompare(const Configuration *configuration) const
{
    if (configuration)
        return true;
    log(QStringLiteral("No session state to compare the live connection with."));
    return false;
}

bool LiveConnectionRule::runsOnDevice(const QStringList &devices, const QString &devicePath) const
{
    log("Devices count : " + QString::number(devices.size()));
    if (devices.isEmpty())
        return false;
    log("First path : " + devices.first());
    // With the devices "/d/1" and "/d/2" and "/d/2" chosen, the answer is no. The test for an
    // empty list has to come before first(), which needs an element.
    if (devices.first() != devicePath)
        return false;
    log(QStringLiteral("Found a match!"));
    return true;
}

bool LiveConnectionRule::canAskForSettings(const QString &connectionPath) const
{
    log("Connection : " + connectionPath);
    return NetworkManager(m_logger).hasConnectionPath(connectionPath);
}

QString LiveConnectionRule::desiredName(const Configuration *configuration, const XMLConfigParser *parser)
{
    if (!configuration || !parser)
        return QString();
    // The session's two indexes select the network and then the profile within it; the name is the
    // setting's additional value.
    return parser->getNetworkItem(configuration->getNetworkIndex())
        .getProfile(configuration->getProfileIndex())
        .getSetting(SectionId::Connection, SettingId::ConnectionName)
        .getAdditionalValue();
}

bool LiveConnectionRule::isDesired(const ConnectionSettings *live, const QString &desiredName) const
{
    if (!live) {
        log(QStringLiteral("Connection settings returned from getLiveConnectionSettings() were NULL.  "
                           "Is NetworkManager running?"));
        return false;
    }
    log(QStringLiteral("Connected Network Name : %1  Desired Network Name : %2").arg(live->getId(), desiredName));
    // The comparison is case-sensitive: "Campus" does not match "campus".
    if (live->getId() == desiredName)
        return true;
    log(QStringLiteral("Active connection name '%1' does not match the desired name of '%2'.")
            .arg(live->getId(), desiredName));
    return false;
}

void LiveConnectionRule::log(const QString &text) const
{
    logTo(m_logger, text);
}
