#pragma once

#include <csignal>

// Where the crash report goes unless the installer is told otherwise.
constexpr const char *DefaultCrashReportPath = "/tmp/backtrace.log";

// Installs crashHandler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT (a
// failed assertion, qFatal, std::terminate), SIGTRAP and SIGSYS, writing its
// report to the path (copied). The calling thread gets an alternate stack for
// it unless it has one, so that a stack overflow there is reported too; the
// threads the wizard starts make their own (AlternateSignalStack). False when
// a handler could not be installed.
bool installCrashHandler(const char *reportPath = DefaultCrashReportPath);

// Writes the signal, the faulting address and instruction and a symbolic back
// trace to the report file, then ends the run as a termination signal in its
// handler does (endProcessInSignalHandler): the scripts' process groups, the
// run's working folder, which may hold a key in clear, and the one-copy lock
// go, and the process ends by the signal. Makes only async-signal-safe calls.
// A fault while the report is written skips the rest of the report; a crash
// of another thread meanwhile waits for this one to end the process.
void crashHandler(int signalNumber, siginfo_t *info, void *context);
