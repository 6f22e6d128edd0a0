/*
 * Chooses the account a started program should run as, and makes the child process become it.
 * find() runs in the parent and gathers what needs a database or memory: the ids, the group list,
 * the home and a filtered environment. enter() later uses those stored values in the child with
 * system calls alone, so find() must have finished before the fork. A choice that cannot be
 * completed, such as an owner with no account, ends as the unknown kind, for which enter() returns
 * false.
 */
#include "desktop/HomeOwner.h"

#include "core/BusAddress.h"
#include "core/EnvironmentNames.h"
#include "core/HomeFolder.h"
#include "core/RootEnvironment.h"
#include "core/UserAccount.h"

#include <QFile>

#include <grp.h>
#include <unistd.h>

namespace {

const QString SessionBus = QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
// getgrouplist() says how many groups there are when its room is too small;
// a database that keeps growing meanwhile is not waited for.
constexpr int GroupListAttempts = 4;

} // namespace

HomeOwner HomeOwner::find(Logger *logger)
{
    return find(logger, Invoker::ofThisProcess());
}

HomeOwner HomeOwner::find(Logger *logger, const Invoker &invoker)
{
    if (::geteuid() != 0)
        return HomeOwner();
    // A known invoker settles the matter before HOME is looked at: with uid 1000 invoking and HOME
    // naming root's folder, the result is uid 1000 in that user's own home.
    if (invoker.isKnown())
        return user(invoker.uid(), invoker.home(), QStringLiteral("who started the wizard"));
    const HomeFolder home = HomeFolder::home(logger);
    if (!home.isOpen())
        return unknown(home.path().isEmpty() ? QStringLiteral("HOME is not set")
                                             : QStringLiteral("the home '%1' cannot be opened").arg(home.path()));
    const QString real = home.realPath();
    if (home.owner() != 0)
        return user(home.owner(), real.isEmpty() ? home.path() : real, QStringLiteral("who owns the home"));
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
    // Replaces the copy of this process's environment that the member starts with, so an unknown
    // result carries none of its variables.
    owner.m_environment = QProcessEnvironment();
    return owner;
}

HomeOwner HomeOwner::user(uid_t uid, const QString &home, const QString &role)
{
    const std::optional<UserAccount> account = UserAccount::byUid(uid);
    if (!account)
        return unknown(QStringLiteral("the home '%1' belongs to user %2, who has no account here").arg(home).arg(uid));

    HomeOwner owner;
    owner.m_kind = Kind::User;
    owner.m_uid = uid;
    owner.m_gid = account->gid;
    owner.m_description = account->description();
    owner.m_role = role;
    owner.m_home = QFile::encodeName(home);
    // initgroups() would read the group database after the fork, where only
    // system calls are safe: the list is read here and set there.
    int count = 32;
    bool listed = false;
    // The count goes in as the room available and comes back as the number needed. For a user in
    // 40 groups the first call fails with room for 32 and sets the count to 40, and the second
    // succeeds.
    for (int attempt = 0; attempt < GroupListAttempts && !listed; ++attempt) {
        owner.m_groups.resize(size_t(count));
        listed = ::getgrouplist(account->name.constData(), account->gid, owner.m_groups.data(), &count) >= 0;
    }
    if (!listed)
        return unknown(QStringLiteral("the groups of user %1 cannot be read").arg(owner.m_description));
    // On success the count is the number of groups really filled in; without this trim, the unused
    // zero entries would be passed to setgroups() as group 0, root's.
    owner.m_groups.resize(size_t(count));
    owner.m_environment = userEnvironment(uid, account->name, home);
    return owner;
}

QProcessEnvironment HomeOwner::userEnvironment(uid_t uid, const QByteArray &name, const QString &home)
{
    const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const QString &variable : current.keys()) {
        if (EnvironmentNames::forUser(variable.toLatin1()))
            environment.insert(variable, current.value(variable));
    }
    // Root's session bus, or a third user's, is not the user's to talk to.
    if (!BusAddress::refusal(QFile::encodeName(environment.value(SessionBus)), {uid}, BusAddress::Abstract::Allowed)
             .isEmpty())
        environment.remove(SessionBus);
    // Set after the copy, so these values replace any of the same name that came through the
    // filter.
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
    // The order matters: once setuid() has given up root, the process may no longer change its
    // groups. The last call must fail, which shows that no saved root id is left to return to.
    const bool entered = ::setgroups(m_groups.size(), m_groups.data()) == 0 && ::setgid(m_gid) == 0
                         && ::setuid(m_uid) == 0 && ::getuid() == m_uid && ::geteuid() == m_uid
                         && ::getgid() == m_gid && ::getegid() == m_gid && ::setuid(0) != 0;
    // As the user, so that a home the user may not enter is not entered.
    if (entered && ::chdir(m_home.constData()) != 0 && ::chdir("/") != 0)
        return false;
    return entered;
}
