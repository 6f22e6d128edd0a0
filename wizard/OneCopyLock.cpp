#include "wizard/OneCopyLock.h"

#include "wizard/ProcessExit.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder itself, not what a link at its name points to.
bool isPrivateFolder(const QString &path, uid_t uid)
{
    struct stat status = {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == uid && (status.st_mode & 07777) == 0700;
}

} // namespace

OneCopyLock::Place OneCopyLock::place(const QString &runtimeDir, const QString &tempDir, uid_t uid)
{
    const QString lockName = QString::fromLatin1(FileName);
    if (isPrivateFolder(runtimeDir, uid))
        return {QDir(runtimeDir).filePath(lockName), QString()};

    const QString folder = QDir(tempDir).filePath(QStringLiteral("brightharbour-%1").arg(uid));
    // An existing entry stays as it is (mkdir refuses it); whether it may
    // hold the lock is for the check below. A new one gets its mode whatever
    // the umask.
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    if (isPrivateFolder(folder, uid))
        return {QDir(folder).filePath(lockName), QString()};
    return {QString(), QStringLiteral("The folder %1 is not this user's own with mode 0700; Brightharbour runs "
                                      "without the lock that keeps a second copy from starting.")
                           .arg(folder)};
}

OneCopyLock::OneCopyLock(const QString &path)
{
    QString lockPath = path;
    if (lockPath.isEmpty()) {
        const Place chosen = place(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), ::geteuid());
        lockPath = chosen.path;
        m_note = chosen.reason;
    }
    if (lockPath.isEmpty())
        return;
    // The lock of a copy that died is taken over (its process is gone); a
    // live one never goes stale by age, however long the run.
    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        keepLockForExit(lockPath);
        return;
    }
    m_heldByAnother = m_lock->error() == QLockFile::LockFailedError;
}

// Once released the lock may be the next copy's at once.
OneCopyLock::~OneCopyLock()
{
    if (m_lock && m_lock->isLocked())
        forgetLockForExit();
}
