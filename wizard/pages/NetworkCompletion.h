#pragma once

class Configuration;
class Logger;
class NetworkItem;
class XMLConfigParser;

// What follows once a network is done, the same for the configuration page
// (a pass that does not go on to authentication) and the authentication page
// (after validation or Skip): the network's end-point page is opened in the
// browser, then its completion behaviour picks the next page.
namespace NetworkCompletion {

// The network item's completion_behavior values.
enum Behaviour {
    ShowConnected = 1,
    ExitAtConnected = 2, // the connected page ends the wizard itself
    CloseWizard = 3,
    NextNetwork = 4,                 // keeps the chosen interface
    NextNetworkOtherInterface = 5,   // chooses the interface again
};

// Opens the item's endpoint_url; a missing URL or a browser that does not
// start is only logged.
void openEndpoint(Logger *logger, const NetworkItem &item);

// The next page for a completion behaviour: the connected page (8) for 1, 2
// and every unknown value, the close code (255) for 3, and for 4 and 5 the
// page the routing rule gives for the next network item (9 when there is
// none). Moving to the next item writes the network and profile indexes.
int nextPage(int behaviour, XMLConfigParser *parser, Configuration *configuration, Logger *logger);

} // namespace NetworkCompletion
