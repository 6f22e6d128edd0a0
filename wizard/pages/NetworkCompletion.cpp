/*
 * Decides where the wizard goes after a finished network. Behaviours 4 and 5 both advance the
 * stored network index through moveToNextItem, then differ in the routing rule they ask. The
 * others leave the session state alone.
 */
#include "wizard/pages/NetworkCompletion.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/RoutingRule.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "desktop/UrlOpener.h"

namespace NetworkCompletion {

namespace {

// Moves the session to the next network item; false when there is none.
bool moveToNextItem(XMLConfigParser *parser, Configuration *configuration)
{
    const int next = configuration->getNetworkIndex() + 1;
    // Stored before the bounds check: with 2 items and index 1, index 2 is written and 2 < 2 gives
    // false. After false the index names no item, so callers must not fetch one.
    configuration->setNetworkIndex(next);
    return next < parser->getNetworkItemCount();
}

int nextNetwork(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
{
    if (!moveToNextItem(parser, configuration))
        return PageId::BadConfiguration;
    return RoutingRule::nextPageForInterface(parser, configuration, logger);
}

int nextNetworkOtherInterface(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
{
    int page = PageId::BadConfiguration;
    if (moveToNextItem(parser, configuration)) {
        // The profile for the current interface stands until the chooser has
        // picked one (the adapter page starts from it when the user must pick).
        NetworkItem item = parser->getNetworkItem(configuration->getNetworkIndex());
        // The item has to be fetched with the index just advanced, while the interface type is
        // still the one used for the finished network. The profile index must be written before
        // the routing rule runs, since the rule reads its state from the same configuration.
        configuration->setProfileIndex(item.findProfileIndexForType(configuration->getInterfaceType()));
        page = RoutingRule::nextPageForNetwork(parser, configuration, logger);
    }
    logger->log(QStringLiteral("Going to page ") + QString::number(page));
    return page;
}

} // namespace

void openEndpoint(Logger *logger, const NetworkItem &item)
{
    const QString url = item.getEndpointUrl();
    // Returning without an error keeps a missing page from holding up the step to the next
    // network.
    if (url.isEmpty()) {
        logger->log(QStringLiteral("No URL defined.  Skipping browser start."));
        return;
    }
    UrlOpener::open(logger, url, QStringLiteral("Unable to launch the browser!"));
}

int nextPage(int behaviour, XMLConfigParser *parser, Configuration *configuration, Logger *logger)
{
    switch (behaviour) {
    // The unqualified name is the behaviour value 3; PageId::CloseWizard is the page code handed
    // to the caller.
    case CloseWizard:
        return PageId::CloseWizard;
    case NextNetwork:
        logger->log(QStringLiteral("Going to the next network."));
        return nextNetwork(parser, configuration, logger);
    case NextNetworkOtherInterface:
        logger->log(QStringLiteral("Going to the next network, but picking a different interface."));
        return nextNetworkOtherInterface(parser, configuration, logger);
    default:
        return PageId::Connected;
    }
}

} // namespace NetworkCompletion
