#include "desktop/HomeOwner.h"

#include "core/HomeFolder.h"
#include "core/RootEnvironment.h"

#include <QFile>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// What a program of the user's desktop needs to reach the display, the
// session's bus and the user's language; the rest of the environment is the
// program's own, and it is root's.
const QStringList SessionVariables{
    QStringLiteral("DISPLAY"),         QStringLiteral("XAUTHORITY"),
    QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
    QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("LANG"),
    QStringLiteral("LANGUAGE"),
};
// getgrouplist() says how many groups there are when its room is too small;
// a database that keeps growing meanwhile is not waited for.
constexpr int GroupListAttempts = 4;

bool isSessionVariable(const QString &name)
{
    return SessionVariables.contains(name) || name.startsWith(QLatin1String("LC_"));
}

} // namespace

HomeOwner HomeOwner::find(Logger *logger)
{
    if (::geteuid() != 0)
        return HomeOwner();
    const HomeFolder home = HomeFolder::home(logger);
    if (!home.isOpen())
        return unknown(home.path().isEmpty() ? QStringLiteral("HOME is not set")
                                             : QStringLiteral("the home '%1' cannot be opened").arg(home.path()));
    const QString real = home.realPath();
    if (home.owner() != 0)
        return user(home.owner(), real.isEmpty() ? home.path() : real);
    if (!home.onlyRootChanges())
        return unknown(QStringLiteral("the home '%1' belongs to root, but users other than root can change it or "
                                      "what its path leads to")
                           .arg(home.path()));
    HomeOwner owner;
    owner.m_description = QStringLiteral("root");
    owner.m_environment.insert(QStringLiteral("HOME"), real);
    return owner;
}

HomeOwner HomeOwner::unknown(const QString &reason)
{
    HomeOwner owner;
    owner.m_kind = Kind::Unknown;
    owner.m_description = reason;
    owner.m_environment = QProcessEnvironment();
    return owner;
}

HomeOwner HomeOwner::user(uid_t uid, const QString &home)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return unknown(QStringLiteral("the home '%1' belongs to user %2, who has no account here").arg(home).arg(uid));

    HomeOwner owner;
    owner.m_kind = Kind::User;
    owner.m_uid = uid;
    owner.m_gid = entry.pw_gid;
    owner.m_description = QStringLiteral("%1 (uid %2)").arg(QFile::decodeName(entry.pw_name)).arg(uid);
    // initgroups() would read the group database after the fork, where only
    // system calls are safe: the list is read here and set there.
    int count = 32;
    bool listed = false;
    for (int attempt = 0; attempt < GroupListAttempts && !listed; ++attempt) {
        owner.m_groups.resize(size_t(count));
        listed = ::getgrouplist(entry.pw_name, entry.pw_gid, owner.m_groups.data(), &count) >= 0;
    }
    if (!listed)
        return unknown(QStringLiteral("the groups of user %1 cannot be read").arg(owner.m_description));
    owner.m_groups.resize(size_t(count));
    owner.m_environment = userEnvironment(QByteArray(entry.pw_name), home);
    return owner;
}

QProcessEnvironment HomeOwner::userEnvironment(const QByteArray &name, const QString &home)
{
    const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const QString &variable : current.keys()) {
        if (isSessionVariable(variable))
            environment.insert(variable, current.value(variable));
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("USER"), QFile::decodeName(name));
    environment.insert(QStringLiteral("LOGNAME"), QFile::decodeName(name));
    environment.insert(QStringLiteral("PATH"), QString::fromLatin1(RootEnvironment::SystemPath));
    return environment;
}

bool HomeOwner::enter() const noexcept
{
    if (m_kind != Kind::User)
        return m_kind == Kind::Program;
    return ::setgroups(m_groups.size(), m_groups.data()) == 0 && ::setgid(m_gid) == 0 && ::setuid(m_uid) == 0
           && ::getuid() == m_uid && ::geteuid() == m_uid && ::getgid() == m_gid && ::getegid() == m_gid
           && ::setuid(0) != 0;
}
