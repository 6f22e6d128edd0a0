#pragma once

#include <QString>

// Exit statuses of the wizard besides 0 (the main window closed).
namespace ExitStatus {
constexpr int NetworkManagerNotRunning = 1;
constexpr int AlreadyRunning = 1;            // another copy of the same user runs
constexpr int UnusableConfiguration = 1;     // network_config.xml missing or not valid
constexpr int DeclinedConfiguration = 255;   // the user declined a modified configuration
constexpr int InterfaceGone = 255;           // the device being configured went away
constexpr int CrashHandlerNotInstalled = 202;
} // namespace ExitStatus

// The one-copy lock this process holds, removed by every end of the process
// (endProcess, a termination signal, a crash).
void keepLockForExit(const QString &path);
// The lock is about to be released in ordinary code: from then on it may be
// another copy's, which no end of this process removes.
void forgetLockForExit();
// Removes that lock with calls that are safe in a signal handler.
void removeLockInSignalHandler();

// Ends the process at once with the status, without tearing anything down:
// the scripts still running are ended with their whole process groups, the
// run's working folder and the one-copy lock are removed; the log is already
// on disk (it is flushed line by line). Pending requests and waits end with
// the process.
[[noreturn]] void endProcess(int status);
// The same clean-up for a termination signal, then the signal's own end, so
// that whoever sent it sees the process ended by it.
[[noreturn]] void endProcessOnSignal(int signalNumber);
// The same from a signal handler: only async-signal-safe calls, whatever the
// interrupted code held.
[[noreturn]] void endProcessInSignalHandler(int signalNumber);
