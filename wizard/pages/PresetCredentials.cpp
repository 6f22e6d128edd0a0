/*
 * Fills the session's empty user name and password from a network's presets, judging each on its
 * own, so a typed user name can be joined by a preset password.
 */
#include "wizard/pages/PresetCredentials.h"

#include "core/Logger.h"
#include "core/StringScrambler.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"

namespace PresetCredentials {

QString defaultPassword(const NetworkItem &item)
{
    // A failed unscrambling gives an empty array, which the caller treats like a missing password.
    return QString::fromLatin1(unscrambleHex(item.getDefaultPassword().toLatin1()).value_or(QByteArray()));
}

void copyFromNetwork(const NetworkItem &item, Configuration *configuration, Logger *logger)
{
    if (configuration->getUserName().isEmpty() && !item.getDefaultUsername().isEmpty())
        configuration->setUserName(item.getDefaultUsername());

    if (!configuration->getPassword().isEmpty())
        return;
    const QString password = defaultPassword(item);
    if (password.isEmpty())
        return;
    // Masked before it is stored, so later lines of this logger cannot show it.
    if (logger)
        logger->addMask(password, QString::fromLatin1(PasswordLabel));
    configuration->setPassword(password);
}

} // namespace PresetCredentials
