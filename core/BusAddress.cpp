/*
 * Judges a D-Bus address list entry by entry and stops at the first objection, so one bad entry
 * refuses the whole list. Each entry is cut at ',' into key=value pairs whose values are unescaped
 * before use. A path then goes to a walk that holds each folder open while it checks it and looks
 * up the next name in it, so the answer concerns the folder really passed through. Refusals are
 * returned as text, and an empty string means no objection.
 */
#include "core/BusAddress.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// O_NOFOLLOW covers only the last component of a path, which is enough here because each openat is
// given a single name.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The bytes the bus library takes as they are in a value; any other must
// come as %XX.
bool optionallyEscaped(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
           || c == '/' || c == '.' || c == '\\' || c == '*';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value as the bus library reads it; false where it would refuse it, or
// for a NUL, which would end the path early in one reader and not another.
bool unescape(const QByteArray &value, QByteArray *out)
{
    out->clear();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (optionallyEscaped(c)) {
            out->append(c);
            continue;
        }
        // Both digits must lie inside the value: "%4" has size 2, so i + 2 fails the test and it
        // is refused. "%2F" gives 2 * 16 + 15 = 47, a '/'.
        const int high = c == '%' && i + 2 < value.size() ? hexDigit(value.at(i + 1)) : -1;
        const int low = high >= 0 ? hexDigit(value.at(i + 2)) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return false;
        out->append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

// A folder only root and the owners can change the names of: theirs, and
// writable by nobody else unless sticky.
bool folderHeld(int fd, const QList<uid_t> &owners)
{
    // The status comes from the open descriptor, not from a name, so it describes the same folder
    // that later lookups start from.
    struct stat status;
    return ::fstat(fd, &status) == 0 && (status.st_uid == 0 || owners.contains(status.st_uid))
           && ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

QString socketRefusal(const QByteArray &path, const QList<uid_t> &owners)
{
    if (!path.startsWith('/'))
        return QStringLiteral("a socket path that is not absolute");
    QList<QByteArray> names = path.split('/');
    // Leading, doubled and trailing slashes leave empty names: "/run//bus" becomes "run" and
    // "bus". A bare "/" leaves none, which must be caught before takeLast().
    names.removeAll(QByteArray());
    if (names.contains(".") || names.contains(".."))
        return QStringLiteral("a socket path that goes through '.' or '..'");
    if (names.isEmpty())
        return QStringLiteral("a path that is not a socket");
    const QByteArray last = names.takeLast();
    int fd = ::open("/", FolderFlags);
    QString refusal;
    for (const QByteArray &name : std::as_const(names)) {
        // The folder is checked before a name is looked up in it, since a lookup means little
        // where others can rename entries.
        if (fd < 0 || !folderHeld(fd, owners)) {
            refusal = QStringLiteral("a socket in a folder that another user can change");
            break;
        }
        const int next = ::openat(fd, name.constData(), FolderFlags);
        if (next < 0) {
            struct stat status;
            // errno is tested first because fstatat may overwrite it. The second test is needed
            // because O_DIRECTORY can make a link fail with ENOTDIR instead of ELOOP.
            const bool link = errno == ELOOP
                              || (::fstatat(fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                                  && S_ISLNK(status.st_mode));
            refusal = link ? QStringLiteral("a link on the socket's path") : QStringLiteral("a socket that is not there");
        }
        ::close(fd);
        // The parent is already closed, so fd takes over even a failed -1, which keeps the close
        // at the end from closing it twice.
        fd = next;
        if (!refusal.isEmpty())
            break;
    }
    // The loop checks a folder only when another name follows, so the one holding the socket is
    // checked here. For "/bus" that is "/" itself, and if it could not be opened, fstat fails on
    // -1 and the path is refused.
    if (refusal.isEmpty() && !folderHeld(fd, owners))
        refusal = QStringLiteral("a socket in a folder that another user can change");
    struct stat status;
    if (refusal.isEmpty()) {
        if (::fstatat(fd, last.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            refusal = QStringLiteral("a socket that is not there");
        else if (S_ISLNK(status.st_mode))
            refusal = QStringLiteral("a link, not a socket");
        else if (!S_ISSOCK(status.st_mode))
            refusal = QStringLiteral("a path that is not a socket");
        else if (!owners.contains(status.st_uid))
            refusal = QStringLiteral("a socket of another user");
    }
    if (fd >= 0)
        ::close(fd);
    return refusal;
}

} // namespace

QString BusAddress::refusal(const QByteArray &address, const QList<uid_t> &owners, Abstract abstract)
{
    if (address.isEmpty())
        return QStringLiteral("an empty address");
    // A trailing ';' yields an empty last entry, which refuses the list.
    for (const QByteArray &entry : address.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        if (entry.isEmpty() || colon < 0)
            return QStringLiteral("an address without a transport");
        if (entry.left(colon) != "unix")
            return QStringLiteral("a transport other than a local socket");
        QByteArray path;
        QByteArray name;
        // Counts path and abstract together, so giving both, or one of them twice, is refused.
        int places = 0;
        bool guid = false;
        for (const QByteArray &parameter : entry.mid(colon + 1).split(',')) {
            const qsizetype equals = parameter.indexOf('=');
            QByteArray value;
            // An entry of just "unix:" ends here too, as its one empty parameter has no '='.
            if (equals <= 0 || !unescape(parameter.mid(equals + 1), &value))
                return QStringLiteral("a malformed address");
            const QByteArray key = parameter.left(equals);
            if (key == "path") {
                path = value;
                ++places;
            } else if (key == "abstract") {
                name = value;
                ++places;
            } else if (key == "guid" && !guid) {
                guid = true;
            } else {
                return QStringLiteral("a local socket named other than by its path");
            }
        }
        if (places != 1 || (path.isEmpty() && name.isEmpty()))
            return QStringLiteral("a local socket named other than by one path");
        if (!name.isEmpty()) {
            if (abstract == Abstract::Refused)
                return QStringLiteral("an abstract socket, whose owner cannot be checked");
            continue;
        }
        const QString socket = socketRefusal(path, owners);
        if (!socket.isEmpty())
            return socket;
    }
    return QString();
}
