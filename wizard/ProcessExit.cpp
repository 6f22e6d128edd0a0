#include "wizard/ProcessExit.h"

#include "core/Logger.h"
#include "core/ScriptProcessGroups.h"
#include "core/SignalSafePath.h"
#include "core/WorkingFolder.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// For the signal handlers, which may not allocate.
SignalSafePath lockPath;
std::atomic<Logger *> runLog{nullptr};
// A descriptor of the log's own, shared with the log's file position; -1
// while there is none.
std::atomic<int> logDescriptor{-1};

void cleanUp()
{
    ScriptProcessGroups::endAll();
    // _exit skips the destructors that would remove the run's working files.
    WorkingFolder::removeForRun();
    removeLockInSignalHandler();
    if (Logger *logger = runLog.load())
        logger->writeHeldLines();
    fflush(nullptr);
}

void appendText(char *line, size_t size, const char *text)
{
    const size_t used = strlen(line);
    if (used + 1 < size)
        strncat(line, text, size - used - 1);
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

void keepLogForExit(Logger *logger)
{
    const int kept = logger && logger->fileDescriptor() >= 0
                         ? ::fcntl(logger->fileDescriptor(), F_DUPFD_CLOEXEC, 0)
                         : -1;
    const int previous = logDescriptor.exchange(kept);
    if (previous >= 0)
        ::close(previous);
    runLog = logger;
}

void forgetLogForExit()
{
    runLog = nullptr;
    // The descriptor stays open: a handler may be writing to it right now.
}

void logSignalEndInSignalHandler(int signalNumber, const char *why)
{
    const int fd = logDescriptor.load();
    if (fd < 0)
        return;
    char digits[12] = {};
    int pos = int(sizeof digits) - 1;
    unsigned value = signalNumber > 0 ? unsigned(signalNumber) : 0U;
    do {
        digits[--pos] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && pos > 0);
    char line[256] = "Ended by signal ";
    appendText(line, sizeof line, digits + pos);
    appendText(line, sizeof line, " (");
    appendText(line, sizeof line, why);
    appendText(line, sizeof line, ").\n");
    if (::write(fd, line, strlen(line)) < 0)
        return;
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
