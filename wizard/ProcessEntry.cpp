#include "wizard/ProcessEntry.h"

#include "wizard/CommandLine.h"
#include "wizard/CrashHandler.h"
#include "wizard/MainWindow.h"
#include "wizard/ProcessExit.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <string.h>

namespace {

QString lockPathFor(const WizardOptions &options)
{
    if (!options.lockPath.isEmpty())
        return options.lockPath;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("brightharbour.lock"));
}

} // namespace

int wizardMain(int &argc, char **argv, const WizardOptions &options)
{
    // Before the toolkit copies or shows anything of the command line.
    protectProcessMemory();
    QList<QByteArray> arguments = copyArguments(argc, argv);
    blankPasswordArguments(argc, argv);

    QApplication application(argc, argv);
    qInstallMessageHandler(silentMessageHandler);

    // Two copies would truncate each other's log and rewrite the same
    // connection. The lock of a copy that died is taken over (its process is
    // gone); a live one never goes stale by age, however long the run.
    QLockFile lock(lockPathFor(options));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        QMessageBox::critical(nullptr, QStringLiteral("Brightharbour"),
                              QStringLiteral("Brightharbour is already running."));
        return ExitStatus::AlreadyRunning;
    }

    std::unique_ptr<MainWindow> window =
        options.makeWindow ? options.makeWindow(options.logPath) : std::make_unique<MainWindow>(options.logPath);
    const QByteArray reportPath = options.crashReportPath.toLocal8Bit();
    if (!installCrashHandler(reportPath.constData())) {
        fprintf(stderr, "error setting signal handler for %d (%s)\n", SIGSEGV, strsignal(SIGSEGV));
        endProcess(ExitStatus::CrashHandlerNotInstalled);
    }
    QList<char *> argumentPointers;
    for (QByteArray &argument : arguments)
        argumentPointers.append(argument.data());
    argumentPointers.append(nullptr);
    window->parseArguments(int(arguments.size()), argumentPointers.data());
    window->show();
    window->setStartPage();
    if (options.beforeEventLoop)
        options.beforeEventLoop(*window);

    const int status = application.exec();
    const int windowStatus = window->exitStatus();
    // The window's pages go before its workers are waited for: a page may be
    // what a worker waits on.
    window.reset();
    return status != 0 ? status : windowStatus;
}

void silentMessageHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
