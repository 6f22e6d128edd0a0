#include "wizard/ProcessEntry.h"

#include "core/RootEnvironment.h"
#include "core/WorkingFolder.h"
#include "wizard/CommandLine.h"
#include "wizard/CrashHandler.h"
#include "wizard/MainWindow.h"
#include "wizard/OneCopyLock.h"
#include "wizard/ProcessExit.h"
#include "wizard/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <string.h>

int wizardMain(int &argc, char **argv, const WizardOptions &options)
{
    // Before the toolkit copies or shows anything of the command line.
    protectProcessMemory();
    QList<QByteArray> arguments = copyArguments(argc, argv);
    blankPasswordArguments(argc, argv);
    // The toolkit reads its plugins and modules from the environment as the
    // application object is built: as root it gets the cut one.
    const RootEnvironment environment = RootEnvironment::ofThisProcess();
    const bool environmentSet = environment.apply();
    if (!options.temporaryFolder.isEmpty())
        qputenv("TMPDIR", QFile::encodeName(options.temporaryFolder));

    // As root the command line is the invoking user's too (a sudo rule for
    // this program alone): the toolkit's own options would choose code
    // (-platformpluginpath), files (-stylesheet) and ports (-platform
    // vnc:port=N) for root, so as root the toolkit is given none of them.
    // The wizard reads its own options from the copy above.
    int toolkitArgc = environment.isRoot() ? std::min(argc, 1) : argc;
    QApplication application(toolkitArgc, argv);
    qInstallMessageHandler(silentMessageHandler);

    // Two copies would truncate each other's log and rewrite the same
    // connection.
    const OneCopyLock lock(options.lockPath);
    if (lock.heldByAnother()) {
        QMessageBox::critical(nullptr, QStringLiteral("Brightharbour"),
                              QStringLiteral("Brightharbour is already running."));
        return ExitStatus::AlreadyRunning;
    }
    // From here on a termination signal waits for the event loop, which ends
    // the run with its clean-up; after the loop it ends the run at once.
    TerminationSignals terminationSignals;

    std::unique_ptr<MainWindow> window =
        options.makeWindow ? options.makeWindow(options.logPath) : std::make_unique<MainWindow>(options.logPath);
    keepLogForExit(window->runLog());
    const QByteArray reportPath = options.crashReportPath.toLocal8Bit();
    if (!installCrashHandler(reportPath.constData())) {
        fprintf(stderr, "error setting signal handler for %d (%s)\n", SIGSEGV, strsignal(SIGSEGV));
        endProcess(ExitStatus::CrashHandlerNotInstalled);
    }
    if (!environment.note().isEmpty())
        window->logLine(environment.note());
    if (!environmentSet)
        window->logLine(QStringLiteral("The environment could not be cut to what the wizard needs as root."));
    if (!lock.note().isEmpty())
        window->logLine(lock.note());
    // With the lock no other run of the user's starts meanwhile, so a working
    // folder named for a process that is gone is a dead run's, maybe with a
    // key in clear.
    if (lock.isHeld()) {
        for (const QString &name : WorkingFolder::removeDeadRuns(QDir::tempPath()))
            window->logLine(QStringLiteral("Removed %1, the working folder of a run that ended without its clean-up.")
                                .arg(name));
    }
    QObject::connect(&terminationSignals, &TerminationSignals::received, window.get(), [&window](int signalNumber) {
        window->logLine(QStringLiteral("Ended by signal %1.").arg(signalNumber));
        endProcessOnSignal(signalNumber);
    });
    QList<char *> argumentPointers;
    for (QByteArray &argument : arguments)
        argumentPointers.append(argument.data());
    argumentPointers.append(nullptr);
    window->parseArguments(int(arguments.size()), argumentPointers.data());
    window->show();
    window->setStartPage();
    if (options.beforeEventLoop)
        options.beforeEventLoop(*window);

    const int loopStatus = application.exec();
    // Nothing reads the signals' pipe any more; they end the run themselves.
    terminationSignals.eventLoopEnded();
    const int status = loopStatus != 0 ? loopStatus : window->exitStatus();
    window->endUnfinishedWork(status);
    forgetLogForExit();
    // The window's pages go before its workers are waited for: a page may be
    // what a worker waits on.
    window.reset();
    return status;
}

void silentMessageHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
