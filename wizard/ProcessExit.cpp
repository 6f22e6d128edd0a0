#include "wizard/ProcessExit.h"

#include "core/SignalSafePath.h"
#include "core/WorkingFolder.h"
#include "networkmanager/settings/ScriptProcessGroups.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// For the crash handler, which may not allocate.
SignalSafePath lockPath;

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
    lockPath.keep(path);
}

void removeLockInSignalHandler()
{
    if (const char *path = lockPath.take())
        ::unlink(path);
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
