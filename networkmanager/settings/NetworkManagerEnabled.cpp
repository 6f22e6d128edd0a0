/*
 * Compares NetworkManager's sleep state with the one the setting record asks for and requests a
 * change when told to fix it. check() asks for the state over the system bus and decides from the
 * reply, while fix() sends a request without looking at the current state.
 */
#include "networkmanager/settings/NetworkManagerEnabled.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>

NetworkManagerEnabled::NetworkManagerEnabled(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                             Configuration *configuration,
                                             ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_manager(new NMManager(NmDBus::NmService, NmDBus::NmPath, QDBusConnection::systemBus(), nullptr))
{
}

NetworkManagerEnabled::~NetworkManagerEnabled()
{
    delete m_manager;
}

bool NetworkManagerEnabled::wanted() const
{
    return m_setting->getRequiredValue() == QLatin1String("1");
}

bool NetworkManagerEnabled::check()
{
    // Blocks until the reply arrives or the call fails. With no answer the state is 0, so a wanted
    // value of "1" passes and another value fails.
    QDBusPendingReply<uint> reply = m_manager->state();
    reply.waitForFinished();
    // A NetworkManager that does not answer counts as awake (state 0).
    const uint state = reply.isValid() ? reply.value() : 0;
    const bool asleep = NmDBus::isManagerAsleep(state);

    if (asleep && wanted()) {
        m_logger->log(QStringLiteral("Network Manager isn't enabled, but should be."));
        return false;
    }
    if (!asleep && !wanted()) {
        m_logger->log(QStringLiteral("Network Manager is enabled, but should not be."));
        return false;
    }
    m_logger->log(QStringLiteral("Network Manager is in the correct state."));
    return true;
}

// The reply is not awaited: whether NetworkManager obeyed shows in the next check.
void NetworkManagerEnabled::fix()
{
    m_logger->log(wanted() ? QStringLiteral("Turning Network Manager on.")
                           : QStringLiteral("Turning NetworkManager off."));
    // Sleep() takes true for going to sleep, hence the negation: "1" makes wanted() true and sends
    // false, which wakes NetworkManager.
    m_manager->Sleep(!wanted());
}

bool NetworkManagerEnabled::canFix()
{
    return true;
}
