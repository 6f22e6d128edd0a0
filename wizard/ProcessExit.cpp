#include "wizard/ProcessExit.h"

#include "core/ScriptProcessGroups.h"
#include "core/SignalSafePath.h"
#include "core/WorkingFolder.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// For the signal handlers, which may not allocate.
SignalSafePath lockPath;

void cleanUp()
{
    ScriptProcessGroups::endAll();
    // _exit skips the destructors that would remove the run's working files.
    WorkingFolder::removeForRun();
    removeLockInSignalHandler();
    fflush(nullptr);
}

// The signal's default action, which ends the process by it; the exit status
// only when the signal does not end it after all.
[[noreturn]] void endBySignal(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    // A handler runs with its own signal blocked.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

} // namespace

void keepLockForExit(const QString &path)
{
    lockPath.keep(path);
}

void forgetLockForExit()
{
    lockPath.take();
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
    endBySignal(signalNumber);
}

void endProcessInSignalHandler(int signalNumber)
{
    ScriptProcessGroups::endAll();
    WorkingFolder::removeForRunInSignalHandler();
    removeLockInSignalHandler();
    endBySignal(signalNumber);
}
