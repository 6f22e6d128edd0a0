#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// Whether a D-Bus address may be used by a program that must not serve
// whoever wrote the address. An address is a list of transports separated by
// ';', tried in turn, and several of them run or reach what the writer
// chooses: `unixexec:` runs a program, `autolaunch:` and `launchd:` start or
// ask one, `tcp:` and `nonce-tcp:` reach any host, `unix:dir=`, `tmpdir=` and
// `runtime=` name folders to listen in. Only `unix:path=` to a socket whose
// owner is vouched for is accepted, with `unix:abstract=` where the caller
// allows it (an abstract name has no owner to check). Values are read as the
// bus library reads them (%-escapes undone, any byte it wants escaped
// refused), each address may add a `guid`, and any other key refuses the
// whole list.
//
// The socket is looked at without following a link or opening it: every
// folder on its path is walked from "/" one name at a time (a link refused),
// and each must belong to root or to one of the owners and let nobody else
// rename what it holds (writable by its owner alone, or sticky like /tmp), so
// the socket found cannot be swapped for another before the bus library
// connects to it. A socket whose folder someone else controls is refused,
// even when the socket itself is right.
class BusAddress
{
public:
    enum class Abstract { Refused, Allowed };

    // Empty when every address in the list may be used: a socket of one of
    // the owners (root is an owner only where the caller names it), or an
    // abstract name where allowed. Otherwise
    // why not, for the log: it never repeats the address.
    static QString refusal(const QByteArray &address, const QList<uid_t> &owners, Abstract abstract);
};
