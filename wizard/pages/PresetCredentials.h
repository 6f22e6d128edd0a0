#pragma once

#include <QString>

class Configuration;
class Logger;
class NetworkItem;

namespace PresetCredentials {

// The label that replaces a user's password in every log line.
constexpr const char *PasswordLabel = "[User Password]";

// The plain form of the network item's scrambled default password; empty when
// it has none or it cannot be unscrambled.
QString defaultPassword(const NetworkItem &item);

// Copies the network item's default user name and the plain form of its
// scrambled default password into the session state, each only when the
// session holds no value yet (so "-username", "-password" and
// session.properties win). A password that cannot be unscrambled counts as
// empty. A copied password is registered as a log mask.
void copyFromNetwork(const NetworkItem &item, Configuration *configuration, Logger *logger);

} // namespace PresetCredentials
