#include "core/EnvironmentNames.h"

namespace {

using Check = EnvironmentNames::Check;

// HOME, USER, LOGNAME and PATH of a program run as a user are that user's
// own, from the account (HomeOwner): root's are not passed on.
const EnvironmentNames::Name Names[] = {
    // name                        prefix  check                 for the user
    // The display
    {"DISPLAY",                    false, Check::Any,            true},
    {"XAUTHORITY",                 false, Check::Authority,      true},
    {"WAYLAND_DISPLAY",            false, Check::Any,            true},
    {"QT_QPA_PLATFORM",            false, Check::Platform,       false},
    // The buses
    {"DBUS_SYSTEM_BUS_ADDRESS",    false, Check::SystemBus,      false},
    {"DBUS_SESSION_BUS_ADDRESS",   false, Check::SessionBus,     true},
    // The user and the home whose settings the wizard writes
    {"HOME",                       false, Check::Any,            false},
    {"USER",                       false, Check::Any,            false},
    {"LOGNAME",                    false, Check::Any,            false},
    // Who started the run as root, by sudo or pkexec
    {"PKEXEC_UID",                 false, Check::Invoker,        false},
    {"SUDO_UID",                   false, Check::Invoker,        false},
    // The locale, the clock, the terminal
    {"LANG",                       false, Check::NoPath,         true},
    {"LANGUAGE",                   false, Check::NoPath,         true},
    {"LC_",                        true,  Check::NoPath,         true},
    {"TZ",                         false, Check::TimeZone,       false},
    {"TERM",                       false, Check::NoPath,         false},
    // The one-copy lock's folder, checked before the lock uses it
    {"XDG_RUNTIME_DIR",            false, Check::Any,            true},
    {"PATH",                       false, Check::SystemPath,     false},
};

} // namespace

const EnvironmentNames::Name *EnvironmentNames::find(const QByteArray &name)
{
    for (const Name &row : Names) {
        if (row.prefix ? name.startsWith(row.name) && name.size() > qsizetype(qstrlen(row.name)) : name == row.name)
            return &row;
    }
    return nullptr;
}

bool EnvironmentNames::forUser(const QByteArray &name)
{
    const Name *row = find(name);
    return row && row->forUser;
}
