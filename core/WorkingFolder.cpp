#include "core/WorkingFolder.h"

#include "core/SignalSafePath.h"

#include <QDir>

#include <atomic>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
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

} // namespace

WorkingFolder::WorkingFolder() : m_dir(QDir::tempPath() + QStringLiteral("/brightharbour-XXXXXX")) {}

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
