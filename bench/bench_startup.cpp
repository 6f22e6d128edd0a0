// Benchmark of the wizard's start-up: the time from starting the program to
// the configuration-loading page on show, and the peak memory by then, beside
// a bare Qt program that shows an empty 600 x 410 window. A second yardstick
// shows the main window's form alone (its widgets, texts and images, without
// the wizard's engines), which tells what the form costs and what the shell
// adds. Each runs in child processes of its own; the median of several runs
// is reported.
//
//   tests/support/with-nm-double -- bench_startup [RUNS]     default 7
//
// The wizard asks NetworkManager for its devices before it shows page 0,
// hence the double. Without a display both sides use the offscreen platform.
// Every side runs from one copy of this program placed beside the wired PEAP
// fixture configuration, so that page 0 starts loading a real configuration
// (from the program's directory, as the wizard does) while it is shown.
// "On show" is the first turn of the event loop after show(), on every side.

#include "bench/ChildRun.h"
#include "wizard/MainWindow.h"
#include "wizard/MainWindowForm.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QMainWindow>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

// The form's images live in the wizard library (a static library); outside
// any namespace, as the resource initialiser must be.
static void initImages()
{
    Q_INIT_RESOURCE(images);
}

namespace {

const char *const BareChild = "--bare-window";
const char *const FormChild = "--form";
const char *const WizardChild = "--wizard";

// Peak resident memory of this process so far, in kB (VmHWM).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Tells the parent that the window is on show, with the peak memory so far.
void reportShown()
{
    printf("shown %ld\n", peakKb());
    fflush(stdout);
}

int bareWindow(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(600, 410);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        reportShown();
        window.close();
    });
    return application.exec();
}

int formAlone(int argc, char **argv)
{
    QApplication application(argc, argv);
    initImages();
    QMainWindow window;
    Ui::MainWindow form;
    form.setupUi(&window);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        reportShown();
        window.close();
    });
    return application.exec();
}

int wizard(int argc, char **argv, const QString &logPath)
{
    WizardOptions options;
    options.logPath = logPath;
    options.beforeEventLoop = [](MainWindow &window) {
        QTimer::singleShot(0, &window, [&window] {
            reportShown();
            window.close();
        });
    };
    return wizardMain(argc, argv, options);
}

// One child run: the time until its window was on show, and its peak memory by then.
struct Shown
{
    double milliseconds = 0;
    long peakKb = 0;
};

bool runChild(const QString &program, const QStringList &arguments, Shown *measure)
{
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    if (!child.waitForStarted())
        return false;
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            return false;
    }
    measure->milliseconds = double(clock.nsecsElapsed()) / 1e6;
    const QByteArray line = child.readLine().trimmed();
    if (!line.startsWith("shown "))
        return false;
    measure->peakKb = line.mid(6).toLong();
    child.waitForFinished(30000);
    return true;
}

Shown median(QList<Shown> runs)
{
    Shown result;
    std::sort(runs.begin(), runs.end(), [](const Shown &a, const Shown &b) { return a.milliseconds < b.milliseconds; });
    result.milliseconds = runs[runs.size() / 2].milliseconds;
    std::sort(runs.begin(), runs.end(), [](const Shown &a, const Shown &b) { return a.peakKb < b.peakKb; });
    result.peakKb = runs[runs.size() / 2].peakKb;
    return result;
}

// Copies this program into dir beside the fixture configuration; returns the
// copy's path, or an empty string when a copy failed.
QString placeBesideFixture(const QTemporaryDir &dir)
{
    QFile fixture(QStringLiteral(BH_SOURCE_DIR "/tests/fixtures/configs/wired-peap/network_config.xml"));
    if (!fixture.open(QIODevice::ReadOnly))
        return QString();
    return placeBesideConfiguration(QCoreApplication::applicationFilePath(), QStringLiteral("bench_startup"),
                                    dir.path(), fixture.readAll());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], BareChild) == 0)
        return bareWindow(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], FormChild) == 0)
        return formAlone(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], WizardChild) == 0)
        return wizard(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const QString program = placeBesideFixture(dir);
    if (program.isEmpty()) {
        fprintf(stderr, "Could not place the program beside the fixture configuration in %s.\n",
                qPrintable(QDir::toNativeSeparators(dir.path())));
        return 1;
    }

    QList<Shown> bare, forms, wizardRuns;
    for (int i = 0; i < runs; ++i) {
        Shown a, f, b;
        if (!runChild(program, {QString::fromLatin1(BareChild)}, &a)
            || !runChild(program, {QString::fromLatin1(FormChild)}, &f)) {
            fprintf(stderr, "The bare window or the form did not show.\n");
            return 1;
        }
        if (!runChild(program, {QString::fromLatin1(WizardChild), dir.filePath(QStringLiteral("bench.log"))}, &b)) {
            fprintf(stderr, "The wizard did not show page 0 (is NetworkManager, or its double, on the system "
                            "bus?).\n");
            return 1;
        }
        bare.append(a);
        forms.append(f);
        wizardRuns.append(b);
    }
    const Shown yardstick = median(bare);
    const Shown form = median(forms);
    const Shown measured = median(wizardRuns);
    printf("runs: %d (median)\n", runs);
    printf("bare 600 x 410 window:  %8.1f ms  %8ld kB peak\n", yardstick.milliseconds, yardstick.peakKb);
    printf("the form alone:         %8.1f ms  %8ld kB peak\n", form.milliseconds, form.peakKb);
    printf("wizard page 0 on show:  %8.1f ms  %8ld kB peak\n", measured.milliseconds, measured.peakKb);
    printf("ratio to the bare window: time %.2fx, memory %.2fx\n", measured.milliseconds / yardstick.milliseconds,
           double(measured.peakKb) / double(yardstick.peakKb));
    printf("ratio to the form alone:  time %.2fx, memory %.2fx\n", measured.milliseconds / form.milliseconds,
           double(measured.peakKb) / double(form.peakKb));
    return 0;
}
