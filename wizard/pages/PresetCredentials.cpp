#include "wizard/pages/PresetCredentials.h"

#include "core/Logger.h"
#include "core/StringScrambler.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"

namespace PresetCredentials {

void copyFromNetwork(const NetworkItem &item, Configuration *configuration, Logger *logger)
{
    if (configuration->getUserName().isEmpty() && !item.getDefaultUsername().isEmpty())
        configuration->setUserName(item.getDefaultUsername());

    if (!configuration->getPassword().isEmpty() || item.getDefaultPassword().isEmpty())
        return;
    const QString password =
        QString::fromLatin1(unscrambleHex(item.getDefaultPassword().toLatin1()).value_or(QByteArray()));
    if (password.isEmpty())
        return;
    if (logger)
        logger->addMask(password, QString::fromLatin1(PasswordLabel));
    configuration->setPassword(password);
}

} // namespace PresetCredentials
