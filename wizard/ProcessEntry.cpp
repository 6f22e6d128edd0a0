#include "wizard/ProcessEntry.h"

#include "wizard/CrashHandler.h"
#include "wizard/MainWindow.h"
#include "wizard/ProcessExit.h"

#include <QApplication>

#include <cstdio>
#include <string.h>

int wizardMain(int &argc, char **argv, const WizardOptions &options)
{
    QApplication application(argc, argv);
    qInstallMessageHandler(silentMessageHandler);

    MainWindow window(options.logPath);
    const QByteArray reportPath = options.crashReportPath.toLocal8Bit();
    if (!installCrashHandler(reportPath.constData())) {
        fprintf(stderr, "error setting signal handler for %d (%s)\n", SIGSEGV, strsignal(SIGSEGV));
        endProcess(ExitStatus::CrashHandlerNotInstalled);
    }
    window.parseArguments(argc, argv);
    window.show();
    window.setStartPage();
    if (options.beforeEventLoop)
        options.beforeEventLoop(window);

    const int status = application.exec();
    // Workers still running use the window's log and engines.
    window.workers()->waitForAll();
    return status;
}

void silentMessageHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
