#include "wizard/ProcessExit.h"

#include "core/WorkingFolder.h"
#include "networkmanager/settings/ScriptProcessGroups.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <limits.h>
#include <unistd.h>

namespace {

// Kept as bytes for the crash handler, which may not allocate.
char lockPath[PATH_MAX];
std::atomic<bool> lockKept{false};

void cleanUp()
{
    ScriptProcessGroups::endAll();
    // _exit skips the destructors that would remove the run's working files.
    WorkingFolder::removeForRun();
    removeLockInSignalHandler();
    fflush(nullptr);
}

} // namespace

void keepLockForExit(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    lockKept = false;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof lockPath)
        return;
    std::memcpy(lockPath, bytes.constData(), size_t(bytes.size()) + 1);
    lockKept = true;
}

void removeLockInSignalHandler()
{
    if (lockKept.exchange(false))
        ::unlink(lockPath);
}

void endProcess(int status)
{
    cleanUp();
    _exit(status);
}

void endProcessOnSignal(int signalNumber)
{
    cleanUp();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    _exit(128 + signalNumber);
}
