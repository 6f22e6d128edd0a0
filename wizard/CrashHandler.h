#pragma once

#include <csignal>

// Where the crash report goes unless the installer is told otherwise.
constexpr const char *DefaultCrashReportPath = "/tmp/backtrace.log";

// Installs crashHandler for SIGSEGV, writing its report to the path (copied).
// False when the handler could not be installed.
bool installCrashHandler(const char *reportPath = DefaultCrashReportPath);

// Writes the signal, the faulting address and instruction and a symbolic back
// trace to the report file, removes the run's working folder and the
// one-copy lock, then ends the process: 201 with a report, 200 when the file
// could not be created. Makes only async-signal-safe calls.
void crashHandler(int signalNumber, siginfo_t *info, void *context);
