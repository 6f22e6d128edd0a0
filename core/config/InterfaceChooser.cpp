#include "core/config/InterfaceChooser.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"

#include <QStringList>

InterfaceChooser::InterfaceChooser(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
    : m_logger(logger), m_configuration(configuration), m_parser(parser)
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
    const bool wired = item.hasProfileForType(QStringLiteral("1"));
    const bool wireless = item.hasProfileForType(QStringLiteral("2"));
    if (wired && wireless)
        return 5;
    if (wired)
        return 1;
    return wireless ? 2 : 0;
}

int InterfaceChooser::autodetect(int kinds)
{
    const QString kindText = QString::number(kinds);
    const QStringList candidates = m_configuration->autodetectDevices(m_parser->getSubnets(), kindText);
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
    if (kinds == 5) {
        devices = m_configuration->getDevicePathsOfType(QStringLiteral("1"))
                  + m_configuration->getDevicePathsOfType(QStringLiteral("2"));
    } else {
        devices = m_configuration->getDevicePathsOfType(kindText);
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
    m_configuration->setInterfaceType(kindText);
    return AskUser;
}

int InterfaceChooser::selectDevice(const QString &path)
{
    m_configuration->setDevicePath(path);
    m_configuration->setInterfaceType(QString::number(m_configuration->getDeviceType(path)));
    log(QStringLiteral("Selected interface with object path of ") + path);
    return Chosen;
}

void InterfaceChooser::log(const QString &text) const
{
    logTo(m_logger, text);
}
