#pragma once

#include <QByteArray>

// The environment names the program keeps when it runs as root, what each
// value must be for root to keep it, and which of them a desktop program run
// as a user (the browser, HomeOwner) is given from root's environment. A name
// that is not in the table is dropped as root; a name kept whatever its value
// is one root only passes on or checks itself where it uses it (HOME, the
// one-copy lock's XDG_RUNTIME_DIR).
class EnvironmentNames
{
public:
    // What root asks of a value before it keeps it (RootEnvironment).
    enum class Check {
        Any,
        // Every address a local socket of root's or the system bus's account.
        SystemBus,
        // Every address a local socket of root's or the invoking user's, or
        // an abstract one.
        SessionBus,
        // A bare platform name: an option could open a port or load a file.
        Platform,
        // A regular file of root's or the invoking user's, not through a link.
        Authority,
        // A zone name or rule, not a path of the user's choosing.
        TimeZone,
        // No path and no format: no '/', '..' or '%' (as sudo checks).
        NoPath,
        // The variable the invoking user was read from (Invoker).
        Invoker,
        // Replaced by the system's own folders.
        SystemPath,
    };

    struct Name
    {
        const char *name;
        // The name is a prefix: LC_ stands for every LC_ name.
        bool prefix;
        Check check;
        // Given to a program run as the user (checked again for that user
        // where it names something of someone's).
        bool forUser;
    };

    // The row for a name; null when root keeps no such name.
    static const Name *find(const QByteArray &name);
    // Whether a program run as the user gets the name from root's environment.
    static bool forUser(const QByteArray &name);
};
