#include "core/WorkingFolder.h"

#include "core/SignalSafePath.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> runFolderMade{false};
constexpr int RemovalPasses = 5;
// The run's folder, for a signal handler; not kept until the folder is made.
SignalSafePath runFolderPath;

// Removes what the folder open at fd holds, a few levels deep, with calls
// that are safe in a signal handler (no allocation, no stdio, no locks). A
// link inside is removed as a link, never followed.
void removeContents(int fd, int depth)
{
    alignas(8) char buffer[4096];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (long offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (::unlinkat(fd, name, 0) == 0 || depth == 0)
                continue;
            const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            removeContents(inner, depth - 1);
            ::close(inner);
            ::unlinkat(fd, name, AT_REMOVEDIR);
        }
    }
}

constexpr char RunPrefix[] = "brightharbour-run-";

// The process's start time in clock ticks since boot ("pid (name) state ...",
// field 22); empty when the process is gone or cannot be read.
QByteArray processStartTime(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = stat.readAll();
    // The name may hold anything but ends at the last ')'.
    const qsizetype nameEnd = line.lastIndexOf(')');
    const QList<QByteArray> fields = nameEnd < 0 ? QList<QByteArray>() : line.mid(nameEnd + 2).split(' ');
    constexpr int StartTimeField = 22 - 3;
    return fields.size() > StartTimeField ? fields[StartTimeField] : QByteArray();
}

QString runFolderTemplate()
{
    const pid_t self = ::getpid();
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(RunPrefix)
           + QStringLiteral("%1-%2-XXXXXX").arg(self).arg(QString::fromLatin1(processStartTime(self)));
}

// The process a working folder's name names still runs. A name that is not a
// run folder's, or a process that cannot be told apart, counts as running.
bool ownerRuns(const QString &name)
{
    const QStringList parts = name.mid(qsizetype(sizeof RunPrefix) - 1).split(QLatin1Char('-'));
    bool pidRead = false;
    const int pid = parts.size() == 3 ? parts[0].toInt(&pidRead) : 0;
    if (!pidRead || pid <= 0 || parts[1].isEmpty())
        return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const QByteArray startTime = processStartTime(pid);
    return startTime.isEmpty() || startTime == parts[1].toLatin1();
}

} // namespace

WorkingFolder::WorkingFolder() : m_dir(runFolderTemplate()) {}

const WorkingFolder &WorkingFolder::forRun()
{
    static const WorkingFolder folder;
    if (!runFolderMade.exchange(true))
        runFolderPath.keep(folder.path());
    return folder;
}

void WorkingFolder::removeForRun()
{
    removeForRunInSignalHandler();
}

// The process ends around threads that may still be at work, and a worker
// may write its next file into the folder while it goes: what it adds
// between passes is taken by the next one.
void WorkingFolder::removeForRunInSignalHandler()
{
    const char *path = runFolderPath.path();
    if (!path)
        return;
    for (int pass = 0; pass < RemovalPasses; ++pass) {
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        removeContents(fd, 4);
        ::close(fd);
        if (::rmdir(path) == 0)
            return;
    }
}

QStringList WorkingFolder::removeDeadRuns(const QString &temporaryFolder)
{
    QStringList removed;
    // Without its own start time the run cannot tell a live run from a dead one.
    if (processStartTime(::getpid()).isEmpty())
        return removed;
    const int folderFd = ::open(QFile::encodeName(temporaryFolder).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return removed;
    const QStringList names = QDir(temporaryFolder)
                                  .entryList({QLatin1String(RunPrefix) + QLatin1Char('*')},
                                             QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (ownerRuns(name))
            continue;
        const QByteArray entry = QFile::encodeName(name);
        struct stat named = {};
        if (::fstatat(folderFd, entry.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode)
            || named.st_uid != ::geteuid() || (named.st_mode & 077) != 0)
            continue;
        const int fd = ::openat(folderFd, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The folder opened is the one looked at, not one put in its place.
        struct stat opened = {};
        const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (same)
            removeContents(fd, 4);
        ::close(fd);
        if (same && ::unlinkat(folderFd, entry.constData(), AT_REMOVEDIR) == 0)
            removed.append(name);
    }
    ::close(folderFd);
    return removed;
}

QString WorkingFolder::path() const
{
    return m_dir.isValid() ? m_dir.path() : QString();
}

// A folder that could not be made gives a path under a name that does not
// exist, so nothing is ever written to the file-system root instead.
QString WorkingFolder::filePath(const QString &name) const
{
    return m_dir.isValid() ? m_dir.filePath(name) : QStringLiteral("/nonexistent/brightharbour/") + name;
}
