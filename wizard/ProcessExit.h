#pragma once

#include <QString>

class Logger;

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

// The run's log, whose held lines (Logger::HeldLines) every end in ordinary
// code writes, and to which an end in a signal handler adds its line. Kept
// until forgotten, which must come before the log goes.
void keepLogForExit(Logger *logger);
void forgetLogForExit();
// Adds "Ended by signal N (why)." to the log with calls that are safe in a
// signal handler; lines held at that moment are not written (they are in the
// log's own structures, behind its lock).
void logSignalEndInSignalHandler(int signalNumber, const char *why);

// Ends the process at once with the status, without tearing anything down:
// the scripts still running are ended with their whole process groups, the
// run's working folder and the one-copy lock are removed, and the lines the
// log held back are written; every other line is already on disk (the log is
// flushed line by line). Pending requests and waits end with the process.
[[noreturn]] void endProcess(int status);
// The same clean-up for a termination signal, then the signal's own end, so
// that whoever sent it sees the process ended by it.
[[noreturn]] void endProcessOnSignal(int signalNumber);
// The same from a signal handler: only async-signal-safe calls, whatever the
// interrupted code held.
[[noreturn]] void endProcessInSignalHandler(int signalNumber);
