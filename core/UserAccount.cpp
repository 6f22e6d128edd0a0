/*
 * Looks up accounts by number or by name through one template that takes the matching C library
 * function, and copies the entry out.
 */
#include "core/UserAccount.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// The reentrant look-ups, as a thread may read the database while another does.
template <typename Key, typename LookUp>
std::optional<UserAccount> lookUp(Key key, LookUp lookUpFunction)
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // An unknown account returns 0 but leaves found null, so both tests are needed; callers cannot
    // tell it from a failed look-up.
    if (lookUpFunction(key, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    UserAccount account;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    account.name = QByteArray(entry.pw_name);
    account.home = QFile::decodeName(entry.pw_dir);
    return account;
}

} // namespace

std::optional<UserAccount> UserAccount::byUid(uid_t uid)
{
    return lookUp(uid, ::getpwuid_r);
}

std::optional<UserAccount> UserAccount::byName(const char *name)
{
    return lookUp(name, ::getpwnam_r);
}

QString UserAccount::description() const
{
    return QStringLiteral("%1 (uid %2)").arg(QFile::decodeName(name)).arg(uid);
}
