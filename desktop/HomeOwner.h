#pragma once

#include "core/Invoker.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>
#include <vector>

class Logger;

// Whom a program started on the user's behalf (the browser) runs as.
//
// Run as root, the browser is the user's: the pages it opens, the handler it
// is (a web-page handler in ~/.config/mimeapps.list and the .desktop file it
// names) are that user's choice, and must never run with root's rights.
// Plain sudo sets HOME to root's, and sudo -E or su -m leave whatever HOME
// the user gave, a third user's too, so the home alone does not say whose
// the run is. So as root:
// - an invoking user is known (Invoker): the program runs as that user, in
//   the home the account names (HOME and working folder);
// - else a home that belongs to another user: as that user, in that home;
// - else a home that only root can change: as the program (root's own
//   session), with HOME naming that folder by its real path;
// - any other home, or none: nothing may run, and description() says why.
// Run as a user, the program gets that user's groups, HOME, USER, LOGNAME and
// the system PATH, and of the program's environment only what
// EnvironmentNames gives a user, with a session bus address only when it is
// that user's own socket (or an abstract name, which the user's program
// reaches with the user's own rights as it would in the user's session).
// Not as root, the program runs as the program, as it always did.
class HomeOwner
{
public:
    enum class Kind { Program, User, Unknown };

    // Decided once, from this process's invoker and $HOME as it is now.
    static HomeOwner find(Logger *logger);
    static HomeOwner find(Logger *logger, const Invoker &invoker);

    Kind kind() const { return m_kind; }
    // Who the program runs as, for the log ("alice (uid 1000)"), or, for
    // Unknown, why nobody can.
    QString description() const { return m_description; }
    // Why it is that user, for the log ("who started the wizard").
    QString role() const { return m_role; }
    // The environment for the program: unchanged unless HOME is replaced.
    QProcessEnvironment environment() const { return m_environment; }

    // Becomes the user, in the child between fork and exec: system calls only
    // (the account database was read before the fork), and moves to the
    // user's home, or to "/" when the user cannot enter it. False when any
    // step fails or root could be taken back; the child must then end at once.
    bool enter() const noexcept;

private:
    HomeOwner() = default;
    static HomeOwner unknown(const QString &reason);
    static HomeOwner user(uid_t uid, const QString &home, const QString &role);
    static QProcessEnvironment userEnvironment(uid_t uid, const QByteArray &name, const QString &home);

    Kind m_kind = Kind::Program;
    QString m_description;
    QString m_role;
    QByteArray m_home;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::vector<gid_t> m_groups;
};
