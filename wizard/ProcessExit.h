#pragma once

// Exit statuses of the wizard besides 0 (the main window closed).
namespace ExitStatus {
constexpr int NetworkManagerNotRunning = 1;
constexpr int AlreadyRunning = 1;            // another copy of the same user runs
constexpr int UnusableConfiguration = 1;     // network_config.xml missing or not valid
constexpr int DeclinedConfiguration = 255;   // the user declined a modified configuration
constexpr int InterfaceGone = 255;           // the device being configured went away
constexpr int CrashReportNotWritten = 200;
constexpr int CrashReported = 201;
constexpr int CrashHandlerNotInstalled = 202;
} // namespace ExitStatus

// Ends the process at once with the status, without tearing anything down;
// the log is already on disk (it is flushed line by line).
[[noreturn]] void endProcess(int status);
