#include "core/Invoker.h"

#include "core/UserAccount.h"

#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

// In the order they are asked: pkexec clears the environment, so its
// variable is the more recent word when both are there.
const char *const Sources[] = {"PKEXEC_UID", "SUDO_UID"};
// The largest uid is one less than the "no uid" value.
constexpr qulonglong LargestUid = qulonglong(uid_t(-1)) - 1;

// A uid written as the kernel would: decimal digits only, no sign, no
// spaces, no leading zero, not root's and not beyond the largest.
bool plainUid(const QByteArray &value, uid_t *uid)
{
    if (value.isEmpty() || value.size() > 10 || value.startsWith('0'))
        return false;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return false;
    }
    const qulonglong number = value.toULongLong();
    if (number > LargestUid)
        return false;
    *uid = uid_t(number);
    return true;
}

uid_t loginUidOfThisProcess()
{
    const int fd = ::open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Invoker::NoLoginUid;
    char text[16] = {};
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    uid_t uid = Invoker::NoLoginUid;
    return length > 0 && plainUid(QByteArray(text, int(length)).trimmed(), &uid) ? uid : Invoker::NoLoginUid;
}

} // namespace

Invoker Invoker::find(uid_t realUid, const QList<QByteArray> &entries, uid_t loginUid)
{
    if (realUid != 0)
        return account(realUid, QByteArray(), QStringLiteral("the real user"));
    for (const char *source : Sources) {
        const QByteArray prefix = QByteArray(source) + '=';
        // The first entry of a name is the one the C library reads.
        for (const QByteArray &entry : entries) {
            if (!entry.startsWith(prefix))
                continue;
            uid_t uid = 0;
            if (!plainUid(entry.mid(prefix.size()), &uid))
                return unknown(QStringLiteral("%1 is not the uid of a user other than root").arg(QLatin1String(source)));
            // A session root logged in to may have become any user since
            // (su alice, then sudo): it vouches for nobody in particular.
            if (loginUid != NoLoginUid && loginUid != 0 && uid != loginUid)
                return unknown(
                    QStringLiteral("%1 names another user than the one who logged in").arg(QLatin1String(source)));
            return account(uid, source, QStringLiteral("the user %1 names").arg(QLatin1String(source)));
        }
    }
    return unknown(QStringLiteral("neither PKEXEC_UID nor SUDO_UID names a user"));
}

Invoker Invoker::ofThisProcess()
{
    QList<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.append(QByteArray(*entry));
    return find(::getuid(), entries, loginUidOfThisProcess());
}

Invoker Invoker::unknown(const QString &why)
{
    Invoker invoker;
    invoker.m_description = why;
    return invoker;
}

Invoker Invoker::account(uid_t uid, const QByteArray &source, const QString &claimedBy)
{
    const std::optional<UserAccount> account = UserAccount::byUid(uid);
    if (!account)
        return unknown(QStringLiteral("%1 has no account here").arg(claimedBy));
    Invoker invoker;
    invoker.m_known = true;
    invoker.m_uid = uid;
    invoker.m_gid = account->gid;
    invoker.m_name = account->name;
    invoker.m_home = account->home;
    invoker.m_source = source;
    invoker.m_description = account->description();
    return invoker;
}
