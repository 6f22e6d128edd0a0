#pragma once

#include "core/config/WizardPages.h"

class Configuration;
class DeviceSnapshot;
class Logger;
class XMLConfigParser;

// The one rule that turns a chosen network into the next wizard page. The
// configuration-loading thread, the network list page and the "next network"
// completions of the configuration and authentication pages call
// nextPageForNetwork; the adapter page, once the user has picked an interface,
// calls nextPageForInterface.
namespace RoutingRule {

// For the network at configuration->getNetworkIndex(): chooses the interface
// (InterfaceChooser), then continues as nextPageForInterface. Leaves the
// device path, interface type and profile index in the session state. The
// loading thread passes its load's device snapshot, which then answers every
// device question of both halves; other callers ask NetworkManager afresh.
int nextPageForNetwork(XMLConfigParser *parser, Configuration *configuration, Logger *logger,
                       DeviceSnapshot *seen = nullptr);

// With the interface type already in the session state: chooses the profile
// for it (stored as the profile index) and returns the message page when the
// network has a message, else the credentials page when the profile asks for
// them first, else the configuration page; the bad-configuration page when no
// applicable profile fits the interface type.
int nextPageForInterface(XMLConfigParser *parser, Configuration *configuration, Logger *logger,
                         DeviceSnapshot *seen = nullptr);

} // namespace RoutingRule
