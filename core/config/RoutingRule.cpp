/*
 * Finds the next wizard page in two steps, first settling the interface and then the profile, and
 * passes the results on through the session state.
 */
#include "core/config/RoutingRule.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/DeviceKinds.h"
#include "core/config/InterfaceChooser.h"
#include "core/config/XMLConfigParser.h"

namespace RoutingRule {

int nextPageForNetwork(XMLConfigParser *parser, Configuration *configuration, Logger *logger, DeviceSnapshot *seen)
{
    InterfaceChooser chooser(parser, configuration, logger, seen);
    switch (chooser.chooseInterface()) {
    case InterfaceChooser::AskUser:
        return PageId::Adapter;
    case InterfaceChooser::Chosen:
        return nextPageForInterface(parser, configuration, logger, seen);
    default:
        return PageId::BadConfiguration;
    }
}

int nextPageForInterface(XMLConfigParser *parser, Configuration *configuration, Logger *logger, DeviceSnapshot *seen)
{
    // The log drops the trailing newlines.
    logger->log(QStringLiteral("Int type : ") + configuration->getInterfaceType() + QStringLiteral("\n"));

    NetworkItem item = parser->getNetworkItem(configuration->getNetworkIndex());
    DeviceKinds seenKinds(logger, seen);
    // findProfileIndexForType takes a null pointer as the request to ask afresh, so seenKinds,
    // which is built either way, is handed on only with a snapshot.
    DeviceKinds *known = seen ? &seenKinds : nullptr;
    const int profileIndex = item.findProfileIndexForType(configuration->getInterfaceType(), known);
    // Stored before the check below, so a failed search hands on -1 and not the index of an
    // earlier network.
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
