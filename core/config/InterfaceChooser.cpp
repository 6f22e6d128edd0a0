/*
 * Narrows the devices down in two rounds: first those that autodetection favours for the network's
 * subnets, then, when it favours none, every device of the accepted kinds. A single candidate in
 * either round is stored in the Configuration, while several leave the choice to the user. The
 * kind code worked out from the item's profiles drives both rounds, so the network index must be
 * set beforehand.
 */
#include "core/config/InterfaceChooser.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/DeviceKinds.h"
#include "core/config/XMLConfigParser.h"

#include <QStringList>

InterfaceChooser::InterfaceChooser(XMLConfigParser *parser, Configuration *configuration, Logger *logger,
                                   DeviceSnapshot *seen)
    : m_logger(logger), m_configuration(configuration), m_parser(parser), m_seen(seen)
{
}

int InterfaceChooser::chooseInterface()
{
    const int kinds = getAcceptedKinds();
    if (kinds == 0)
        return NoDevice;
    return autodetect(kinds);
}

int InterfaceChooser::getAcceptedKinds()
{
    NetworkItem item = m_parser->getNetworkItem(m_configuration->getNetworkIndex());
    DeviceKinds seenKinds(m_logger, m_seen);
    // The shared answers are handed over only when there is a snapshot behind them; otherwise the
    // profile check gets null.
    DeviceKinds *known = m_seen ? &seenKinds : nullptr;
    const bool wired = item.hasProfileForType(QStringLiteral("1"), known);
    const bool wireless = item.hasProfileForType(QStringLiteral("2"), known);
    if (wired && wireless)
        return 5;
    if (wired)
        return 1;
    return wireless ? 2 : 0;
}

int InterfaceChooser::autodetect(int kinds)
{
    const QString kindText = QString::number(kinds);
    const QStringList candidates = m_configuration->autodetectDevices(m_parser->getSubnets(), kindText, m_seen);
    if (candidates.size() == 1)
        return selectDevice(candidates.first());
    if (candidates.size() > 1) {
        log(QStringLiteral("Unable to determine best interface, asking user."));
        return AskUser;
    }

    // Nothing has link (or nothing could be told apart): fall back on every
    // device of an accepted kind, whatever its state.
    log(QStringLiteral("There were no interfaces found that could be autodetected for use.  "
                       "Checking that there are interfaces of the correct type available."));
    QStringList devices;
    // The combined code 5 is split into its two kinds here, and the wired paths come first.
    if (kinds == 5) {
        devices = m_configuration->getDevicePathsOfType(QStringLiteral("1"), m_seen)
                  + m_configuration->getDevicePathsOfType(QStringLiteral("2"), m_seen);
    } else {
        devices = m_configuration->getDevicePathsOfType(kindText, m_seen);
    }
    log(QStringLiteral("Found ") + QString::number(devices.size()) + QStringLiteral(" possible interface(s)."));
    if (devices.size() == 1)
        return selectDevice(devices.first());
    if (devices.isEmpty()) {
        log(QStringLiteral("This machine has no interfaces of the right type installed!?"));
        return NoDevice;
    }
    log(QStringLiteral("Found ") + QString::number(devices.size())
        + QStringLiteral(" interface(s) that are of the right type but can't be autodetected."));
    // No device is selected yet, but the accepted kinds are recorded: two idle wired devices leave
    // "1" here, or "5" when the item accepts both kinds.
    m_configuration->setInterfaceType(kindText);
    return AskUser;
}

int InterfaceChooser::selectDevice(const QString &path)
{
    m_configuration->setDevicePath(path);
    // The stored type is the device's own, not the accepted kinds: with kinds 5 and a single Wi-Fi
    // device it becomes "2".
    m_configuration->setInterfaceType(QString::number(m_configuration->getDeviceType(path, m_seen)));
    log(QStringLiteral("Selected interface with object path of ") + path);
    return Chosen;
}

void InterfaceChooser::log(const QString &text) const
{
    logTo(m_logger, text);
}
