#pragma once

#include "core/Logger.h"
#include "wizard/CrashHandler.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class MainWindow;

// How the wizard's entry runs; the defaults are the program's own.
struct WizardOptions
{
    QString logPath = QString::fromLatin1(Logger::DefaultPath);
    QString crashReportPath = QString::fromLatin1(DefaultCrashReportPath);
    // The lock that keeps a second copy of the same user from running; empty
    // for "brightharbour.lock" in a folder of the user's own (OneCopyLock).
    QString lockPath;
    // Where the run's working folder and the lock's fallback go; empty for
    // the system's temporary folder (TMPDIR, which a run as root drops).
    QString temporaryFolder;
    // Makes the main window for the log path (tests plug in their own window).
    std::function<std::unique_ptr<MainWindow>(const QString &logPath)> makeWindow;
    // Called once the start page is set, just before the event loop runs
    // (the demo's driver starts here).
    std::function<void(MainWindow &)> beforeEventLoop;
};

// The wizard's process entry: the password out of the command line, the
// environment as root (RootEnvironment), the application object, the
// single-copy lock, the silenced message handler, the termination signals,
// the main window, the crash handler, the command-line credentials, the start
// page and the event loop. Returns the exit status; a close while work still
// runs, a termination signal and the other ends of the run go through
// endProcess.
int wizardMain(int &argc, char **argv, const WizardOptions &options = WizardOptions());

// Discards every message of the toolkit and of the program's debug output.
void silentMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
