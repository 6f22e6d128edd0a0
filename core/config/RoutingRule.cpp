#include "core/config/RoutingRule.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/InterfaceChooser.h"
#include "core/config/XMLConfigParser.h"

namespace RoutingRule {

int nextPageForNetwork(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
{
    InterfaceChooser chooser(parser, configuration, logger);
    switch (chooser.chooseInterface()) {
    case InterfaceChooser::AskUser:
        return PageId::Adapter;
    case InterfaceChooser::Chosen:
        return nextPageForInterface(parser, configuration, logger);
    default:
        return PageId::BadConfiguration;
    }
}

int nextPageForInterface(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
{
    // The log drops the trailing newlines.
    logger->log(QStringLiteral("Int type : ") + configuration->getInterfaceType() + QStringLiteral("\n"));

    NetworkItem item = parser->getNetworkItem(configuration->getNetworkIndex());
    const int profileIndex = item.findProfileIndexForType(configuration->getInterfaceType());
    configuration->setProfileIndex(profileIndex);
    logger->log(QStringLiteral("Set profile index : ") + QString::number(profileIndex) + QStringLiteral("\n"));

    if (profileIndex < 0) {
        logger->log(QStringLiteral("No profile found to go to!  Showing an error."));
        return PageId::BadConfiguration;
    }
    if (!item.getMessage().isEmpty())
        return PageId::Message;
    return item.getProfile(profileIndex).getShowPreCreds() == 1 ? PageId::Credentials : PageId::Configuration;
}

} // namespace RoutingRule
