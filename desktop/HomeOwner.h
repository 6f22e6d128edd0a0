#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>
#include <vector>

class Logger;

// Whom a program started on the user's behalf (the browser) runs as.
//
// Run as root with the user's environment (sudo -E, su -m), $HOME is the
// user's, and what the user keeps there (a web-page handler in
// ~/.config/mimeapps.list and the .desktop file it names) decides what such a
// program runs: it must run as the user then, never as root. So as root:
// - a home that belongs to another user: the program runs as that user, with
//   the user's groups, HOME and the display, session and locale variables,
//   and nothing else of the program's environment;
// - a home that only root can change: as the program, as for any user, with
//   HOME naming that folder by its real path;
// - any other home, or none: nothing may run, and reason() says why.
// Not as root, the program runs as the program, as it always did.
class HomeOwner
{
public:
    enum class Kind { Program, User, Unknown };

    // Decided once, from $HOME as it is now.
    static HomeOwner find(Logger *logger);

    Kind kind() const { return m_kind; }
    // Who the program runs as, for the log ("alice (uid 1000)"), or, for
    // Unknown, why nobody can.
    QString description() const { return m_description; }
    // The environment for the program: unchanged unless HOME is replaced.
    QProcessEnvironment environment() const { return m_environment; }

    // Becomes the user, in the child between fork and exec: system calls only
    // (the account database was read before the fork). False when any step
    // fails or root could be taken back; the child must then end at once.
    bool enter() const noexcept;

private:
    HomeOwner() = default;
    static HomeOwner unknown(const QString &reason);
    static HomeOwner user(uid_t uid, const QString &home);
    static QProcessEnvironment userEnvironment(const QByteArray &name, const QString &home);

    Kind m_kind = Kind::Program;
    QString m_description;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::vector<gid_t> m_groups;
};
