// The process entry: the command-line and session-file credentials, the
// password kept out of the command line and the log, one copy at a time, the
// start without NetworkManager, and the crash report. Runs on private buses without
// NetworkManager; whatever ends the process runs in a child.
#include "TestMainWindow.h"

#include "support/MessageBoxAnswerer.h"
#include "support/TestFiles.h"
#include "core/AlternateSignalStack.h"
#include "core/WorkingFolder.h"
#include "wizard/CrashHandler.h"
#include "wizard/MainWindowForm.h"
#include "wizard/ProcessEntry.h"
#include "wizard/ProcessExit.h"
#include "wizard/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const CrashChild = "--crash";
const char *const WizardChild = "--wizard";
const char *const AnsweringWizardChild = "--wizard-answering";
const char *const NoNetworkManagerChild = "--no-network-manager";
const char *const SignalChild = "--signals";

// Each frame takes a little of the stack, until there is none left.
int overflowStack(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    return depth < (1 << 30) ? overflowStack(depth + 1) + frame[0] : 0;
}

// Reads past the end of a file mapped into memory.
void readPastEndOfFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    void *mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        _exit(6);
    printf("%d\n", *static_cast<volatile char *>(mapped));
}

// The processor's own fault (x86 traps on an integer division by zero): both
// operands unknown, or the compiler finds a way round the division, and out
// of the undefined-behaviour sanitizer's sight, which would end it first.
__attribute__((no_sanitize("undefined"))) void divideByZero()
{
    volatile int dividend = 7;
    volatile int zero = 0;
    printf("%d\n", dividend / zero);
}

void writeKeyToWorkingFolder()
{
    QFile key(WorkingFolder::forRun().filePath(QStringLiteral("key.pem")));
    if (!key.open(QIODevice::WriteOnly) || key.write("clear key\n") < 0)
        _exit(5);
}

// Crashes as `how` says, with a file in the run's working folder: "fault" on
// an address that is not mapped (not null, which a sanitizer would report
// itself), "fault on a thread" the same on another thread, "stack overflow",
// "stack overflow on a worker thread" (one that the wizard starts, which
// makes its alternate signal stack first), "bus error", "division by zero",
// "trap", "abort", "qFatal", "terminate".
[[noreturn]] void crashWithReportAt(const char *path, const QByteArray &how)
{
    if (!installCrashHandler(path))
        _exit(3);
    writeKeyToWorkingFolder();
    const auto fault = [] {
        volatile uintptr_t address = 8;
        *reinterpret_cast<volatile int *>(address) = 1;
    };
    if (how == "fault") {
        fault();
    } else if (how == "fault on a thread") {
        std::thread(fault).join();
    } else if (how == "stack overflow") {
        overflowStack(0);
    } else if (how == "stack overflow on a worker thread") {
        std::thread([] {
            const AlternateSignalStack signalStack;
            overflowStack(0);
        }).join();
    } else if (how == "bus error") {
        readPastEndOfFile(WorkingFolder::forRun().filePath(QStringLiteral("empty")));
    } else if (how == "division by zero") {
        divideByZero();
    } else if (how == "trap") {
        __builtin_trap();
    } else if (how == "abort") {
        abort();
    } else if (how == "qFatal") {
        qFatal("fatal error");
    } else if (how == "terminate") {
        std::terminate();
    }
    _exit(4);
}

// The entry's handlers of the signals that end a run, with a key in the run's
// working folder; prints "ready" from the event loop.
int waitForSignals(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TerminationSignals terminationSignals;
    if (!terminationSignals.isActive() || !installCrashHandler(argv[2]))
        return 3;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &endProcessOnSignal);
    writeKeyToWorkingFolder();
    QTimer::singleShot(0, [] {
        printf("ready\n");
        fflush(stdout);
    });
    return application.exec();
}

// Prints the panel of the window's stack under each message box as it shows.
class PanelUnderBoxes : public QObject
{
public:
    explicit PanelUnderBoxes(TestMainWindow &window) : m_window(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
            printf("panel %d\n", m_window.form()->processStack->currentIndex());
            fflush(stdout);
        }
        return false;
    }

private:
    TestMainWindow &m_window;
};

// The start page without NetworkManager, as root: its boxes answered and
// echoed with the panel under them.
int startWithoutNetworkManager(int argc, char **argv)
{
    QApplication application(argc, argv);
    MessageBoxAnswerer boxes;
    boxes.setEcho(true);
    TestMainWindow window(QString::fromLocal8Bit(argv[2]));
    window.rootUser = true;
    PanelUnderBoxes panels(window);
    window.show();
    window.setStartPage();
    return 5; // setStartPage must have ended the process
}

// Answers and echoes every box of an answering wizard child, from the moment
// its application object exists.
MessageBoxAnswerer *childBoxes = nullptr;

void answerChildBoxes()
{
    childBoxes = new MessageBoxAnswerer;
    childBoxes->setEcho(true);
}

// The wizard's own entry: argv[2] the log, argv[3] the crash report, argv[4]
// the single-copy lock; the wizard's arguments follow.
int runWizard(int argc, char **argv, bool answerBoxes)
{
    if (answerBoxes)
        qAddPreRoutine(answerChildBoxes);
    WizardOptions options;
    options.logPath = QString::fromLocal8Bit(argv[2]);
    options.crashReportPath = QString::fromLocal8Bit(argv[3]);
    options.lockPath = QString::fromLocal8Bit(argv[4]);
    // The temporary folder the test chose, which the entry would drop as root.
    options.temporaryFolder = qEnvironmentVariable("TMPDIR");
    return wizardMain(argc, argv, options);
}

int runChild(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], CrashChild) == 0)
        crashWithReportAt(argv[2], argv[3]);
    if (argc == 3 && qstrcmp(argv[1], NoNetworkManagerChild) == 0)
        return startWithoutNetworkManager(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], SignalChild) == 0)
        return waitForSignals(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], WizardChild) == 0)
        return runWizard(argc, argv, false);
    if (argc >= 5 && qstrcmp(argv[1], AnsweringWizardChild) == 0)
        return runWizard(argc, argv, true);
    return -1;
}

} // namespace

class TestProcessEntry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    QString newPath(const QString &stem) { return m_dir.filePath(stem + QString::number(++m_files)); }

private slots:
    // arguments: the process's arguments after the program name; session:
    // the content of session.properties (null: no file).
    void credentials_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");

        const QByteArray none;
        QTest::newRow("both options") << QStringList{"-username", "bob", "-password", "pw1"} << none << "bob"
                                      << "pw1";
        QTest::newRow("password last without value") << QStringList{"-username", "bob", "-password"} << none
                                                      << "bob" << "";
        QTest::newRow("value read as an option too") << QStringList{"-username", "-password", "third"} << none
                                                     << "-password" << "third";
        QTest::newRow("other spellings ignored") << QStringList{"-user", "a", "-USERNAME", "b", "-Password", "c"}
                                                 << none << "" << "";
        QTest::newRow("later option wins") << QStringList{"-username", "first", "-username", "second"} << none
                                           << "second" << "";
        QTest::newRow("password given twice") << QStringList{"-password", "pw-first", "-password", "pw-second"}
                                              << none << "" << "pw-second";
        QTest::newRow("session file, line breaks dropped")
            << QStringList() << QByteArray("enrollmentGuid=guid-1\r\nauthorizationToken=token-1\n") << "guid-1"
            << "token-1";
        QTest::newRow("command line wins over session file")
            << QStringList{"-username", "bob", "-password", "pw2"}
            << QByteArray("enrollmentGuid=guid-1\nauthorizationToken=token-1\n") << "bob" << "pw2";
        QTest::newRow("username last empties the session's")
            << QStringList{"-username"} << QByteArray("enrollmentGuid=guid-1\n") << "" << "";
    }

    void credentials()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, session);
        QFETCH(QString, userName);
        QFETCH(QString, password);

        QTemporaryDir cwd;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        if (!session.isNull()) {
            QFile file(QStringLiteral("session.properties"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(session);
        }
        const QString log = newPath(QStringLiteral("credentials.log"));
        TestMainWindow window(log);
        QDir::setCurrent(previous);

        QList<QByteArray> bytes{QByteArray("brightharbour")};
        for (const QString &argument : std::as_const(arguments))
            bytes.append(argument.toLatin1());
        QList<char *> argv;
        for (QByteArray &argument : bytes)
            argv.append(argument.data());
        argv.append(nullptr);
        window.parseArguments(int(bytes.size()), argv.data());

        QCOMPARE(window.presetUserName(), userName);
        QCOMPARE(window.presetPassword(), password);
        // Every password given, not only the one kept, is out of the command
        // line and masked in the log.
        for (int i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] != QLatin1String("-password"))
                continue;
            const QString given = arguments[i + 1];
            for (const char *argument : std::as_const(argv))
                QVERIFY(!argument || QByteArray(argument) != given.toLatin1());
            window.logger()->log(QStringLiteral("secret ") + given);
            QVERIFY(readFile(log).contains("secret [User Password]"));
            QVERIFY2(!readFile(log).contains(given.toLatin1()), qPrintable(given));
        }
    }

    // The real entry in a child: the password is gone from what other users
    // of the machine can read of the process, its length too, and the process
    // leaves no core file.
    void passwordLeavesTheCommandLine()
    {
        const QString log = newPath(QStringLiteral("entry.log"));
        const QStringList arguments = {QString::fromLatin1(WizardChild), log, newPath(QStringLiteral("report")),
                                       newPath(QStringLiteral("lock")), QStringLiteral("-username"),
                                       QStringLiteral("bob"), QStringLiteral("-password"),
                                       QStringLiteral("Secret-Of-Bob"), QStringLiteral("-x")};
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("Setting start page."), 20000);

        const QByteArray commandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(child.processId()));
        const QByteArray limits = readFile(QStringLiteral("/proc/%1/limits").arg(child.processId()));
        child.kill();
        child.waitForFinished();
        QByteArray expected = QFile::encodeName(QCoreApplication::applicationFilePath());
        for (const QString &argument : arguments)
            expected += '\0' + (argument == QLatin1String("Secret-Of-Bob") ? QByteArray() : argument.toLocal8Bit());
        expected += QByteArray(qsizetype(strlen("Secret-Of-Bob")) + 1, '\0');
        QCOMPARE(commandLine, expected);
        QVERIFY(!readFile(log).contains("Secret-Of-Bob"));
        QVERIFY2(QRegularExpression(QStringLiteral("Max core file size\\s+0\\s+0\\s"))
                     .match(QString::fromLatin1(limits))
                     .hasMatch(),
                 limits.constData());
    }

    // A second copy of the same user ends at once, before it touches the log
    // that the first one writes; the lock of a copy that died is taken over.
    void secondCopy()
    {
        const QString lock = newPath(QStringLiteral("lock"));
        const QString log = newPath(QStringLiteral("first.log"));
        const QString program = QCoreApplication::applicationFilePath();
        QProcess first;
        first.start(program, {QString::fromLatin1(WizardChild), log, newPath(QStringLiteral("report")), lock});
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("Setting start page."), 20000);
        // The first copy logs on a little as it finds NetworkManager missing;
        // its log is taken once it has come to rest at its box.
        QByteArray firstLines;
        for (int i = 0; i < 60 && readFile(log) != firstLines; ++i) {
            firstLines = readFile(log);
            QTest::qWait(300);
        }

        QProcess second;
        second.start(program,
                     {QString::fromLatin1(AnsweringWizardChild), log, newPath(QStringLiteral("report")), lock});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()),
                 QStringLiteral("Brightharbour: Brightharbour is already running.\n"));
        QCOMPARE(readFile(log), firstLines);

        first.kill();
        QVERIFY(first.waitForFinished());
        const QString thirdLog = newPath(QStringLiteral("third.log"));
        QProcess third;
        third.start(program, {QString::fromLatin1(WizardChild), thirdLog, newPath(QStringLiteral("report")), lock});
        QTRY_VERIFY_WITH_TIMEOUT(readFile(thirdLog).contains("Setting start page."), 20000);
        third.kill();
        third.waitForFinished();
    }

    // Neither a lock planted in the current folder nor one in the wizard's
    // folder under the temporary folder, when someone else made that folder,
    // stops a start; in a folder of its own the lock keeps a second copy out.
    void lockPlace_data()
    {
        QTest::addColumn<bool>("folderOfAnother");
        QTest::newRow("the wizard's folder is free") << false;
        QTest::newRow("someone else made the wizard's folder") << true;
    }

    void lockPlace()
    {
        QFETCH(bool, folderOfAnother);
        if (folderOfAnother && geteuid() != 0)
            QSKIP("giving a folder to another user needs root");

        QTemporaryDir temp;
        QTemporaryDir cwd;
        const QByteArray liveLock = QByteArray::number(QCoreApplication::applicationPid()) + "\nbrightharbour\n"
                                    + QSysInfo::machineHostName().toLocal8Bit() + '\n';
        QVERIFY(writeFile(cwd.filePath(QStringLiteral("brightharbour.lock")), liveLock));
        const QString folder = temp.filePath(QStringLiteral("brightharbour-%1").arg(geteuid()));
        if (folderOfAnother) {
            QVERIFY(writeFile(folder + QStringLiteral("/brightharbour.lock"), liveLock));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());

        QProcess copies[2];
        QString logs[2];
        for (int i = 0; i < 2; ++i) {
            logs[i] = newPath(QStringLiteral("copy.log"));
            copies[i].setProcessEnvironment(environment);
            copies[i].setWorkingDirectory(cwd.path());
            // The first copy stays at its first box; the second answers its boxes.
            copies[i].start(QCoreApplication::applicationFilePath(),
                            {QString::fromLatin1(i == 0 ? WizardChild : AnsweringWizardChild), logs[i],
                             newPath(QStringLiteral("report")), QString()});
            if (i == 0)
                QTRY_VERIFY_WITH_TIMEOUT(readFile(logs[0]).contains("Setting start page."), 20000);
        }
        if (folderOfAnother) {
            QTRY_VERIFY_WITH_TIMEOUT(readFile(logs[1]).contains("Setting start page."), 20000);
            for (const QString &log : logs)
                QVERIFY(readFile(log).contains("The folder " + QFile::encodeName(folder)
                                               + " is not this user's own with mode 0700"));
        } else {
            QVERIFY(copies[1].waitForFinished(20000));
            QCOMPARE(copies[1].exitCode(), 1);
            QCOMPARE(QString::fromUtf8(copies[1].readAllStandardOutput()),
                     QStringLiteral("Brightharbour: Brightharbour is already running.\n"));
            QVERIFY(QFile::exists(folder + QStringLiteral("/brightharbour.lock")));
        }
        for (QProcess &copy : copies) {
            copy.kill();
            copy.waitForFinished();
        }
    }

    void withoutNetworkManager()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(NoNetworkManagerChild), newPath(QStringLiteral("nonm.log"))});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        // Over page 0's panel, and the root warning does not cover it.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("panel 0\nError: The Network Manager daemon is not running.  Please start it and "
                                "run this program again. \n"));
    }

    // sent: the signals sent at once; endSignal: the one that ends the run.
    // Every signal whose default action ends a process (signal(7): Term and
    // Core) except SIGKILL, which cannot be caught; SIGPIPE is ignored, so
    // the signal after it ends the run (of two pending, the lower number
    // comes first).
    void everyEndingSignalCleansUp_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<int>("endSignal");

        const QList<int> notEnding = {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP,
                                      SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH, SIGPIPE};
        for (int signalNumber = 1; signalNumber < SIGRTMIN; ++signalNumber) {
            const char *name = sigabbrev_np(signalNumber);
            if (name && !notEnding.contains(signalNumber))
                QTest::addRow("SIG%s", name) << QList<int>{signalNumber} << signalNumber;
        }
        for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
            QTest::addRow("SIGRTMIN+%d", signalNumber - SIGRTMIN) << QList<int>{signalNumber} << signalNumber;
        QTest::newRow("SIGPIPE, then SIGTERM") << QList<int>{SIGPIPE, SIGTERM} << SIGTERM;
    }

    void everyEndingSignalCleansUp()
    {
        QFETCH(QList<int>, sent);
        QFETCH(int, endSignal);

        QTemporaryDir temp;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(SignalChild), newPath(QStringLiteral("backtrace.log"))});
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
        for (int signalNumber : sent)
            ::kill(pid_t(child.processId()), signalNumber);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), endSignal);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // crash: how the process crashes (crashWithReportAt); plant: what is at
    // the report's name before the crash: nothing, a link to another file, or
    // "missing dir" for a report that cannot be created; signalNumber: the
    // signal that ends the process; header: the report's first line.
    void crashReport_data()
    {
        QTest::addColumn<QString>("crash");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("header");

        const QString anyAddress = QStringLiteral("(0x[0-9a-f]+|\\(nil\\))");
        const auto header = [&anyAddress](int signalNumber, const QString &description, const QString &address) {
            return QStringLiteral("^signal %1 \\(%2\\), address is %3 from %4$")
                .arg(signalNumber)
                .arg(description, address, anyAddress);
        };
        const QString segv = header(SIGSEGV, QStringLiteral("Segmentation fault"), QStringLiteral("0x8"));
        const QString abrt = header(SIGABRT, QStringLiteral("Aborted"), anyAddress);
        QTest::newRow("report written") << "fault" << "" << SIGSEGV << segv;
        QTest::newRow("planted link replaced") << "fault" << "link" << SIGSEGV << segv;
        QTest::newRow("report cannot be created") << "fault" << "missing dir" << SIGSEGV << QString();
        QTest::newRow("fault on a thread") << "fault on a thread" << "" << SIGSEGV << segv;
        QTest::newRow("stack overflow") << "stack overflow" << "" << SIGSEGV
                                        << header(SIGSEGV, QStringLiteral("Segmentation fault"), anyAddress);
        QTest::newRow("stack overflow on a worker thread")
            << "stack overflow on a worker thread" << "" << SIGSEGV
            << header(SIGSEGV, QStringLiteral("Segmentation fault"), anyAddress);
        QTest::newRow("bus error") << "bus error" << "" << SIGBUS
                                   << header(SIGBUS, QStringLiteral("Bus error"), anyAddress);
#if defined(__x86_64__) || defined(__i386__)
        QTest::newRow("division by zero") << "division by zero" << "" << SIGFPE
                                          << header(SIGFPE, QStringLiteral("Floating point exception"), anyAddress);
#endif
        QTest::newRow("trap") << "trap" << "" << SIGILL
                              << header(SIGILL, QStringLiteral("Illegal instruction"), anyAddress);
        QTest::newRow("abort") << "abort" << "" << SIGABRT << abrt;
        QTest::newRow("qFatal") << "qFatal" << "" << SIGABRT << abrt;
        QTest::newRow("std::terminate") << "terminate" << "" << SIGABRT << abrt;
    }

    // Whatever the crash, the run's working folder goes and the process ends
    // by the crash's signal, with a report when one can be written.
    void crashReport()
    {
        QFETCH(QString, crash);
        QFETCH(QString, plant);
        QFETCH(int, signalNumber);
        QFETCH(QString, header);

        QString report = newPath(QStringLiteral("backtrace.log"));
        const QString target = newPath(QStringLiteral("target"));
        if (plant == QLatin1String("link")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not yours\n");
            file.close();
            QVERIFY(QFile::link(target, report));
        } else if (plant == QLatin1String("missing dir")) {
            report = m_dir.filePath(QStringLiteral("no-such-dir/backtrace.log"));
        }

        // The run's working folder goes in a temporary folder of the test's.
        QTemporaryDir temp;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CrashChild), report, crash});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), signalNumber);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        if (header.isEmpty()) {
            QVERIFY(!QFile::exists(report));
            return;
        }

        QVERIFY(!QFileInfo(report).isSymLink());
        if (plant == QLatin1String("link"))
            QCOMPARE(readFile(target), QByteArray("not yours\n"));
        const QList<QByteArray> lines = readFile(report).split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY2(QRegularExpression(header).match(QString::fromLatin1(lines[0])).hasMatch(), lines[0].constData());
        QVERIFY2(lines[1].startsWith("[bt]: (1) "), lines[1].constData());
        // Frame 1 is the faulting instruction; an abort's is in the C library,
        // called from this test program.
        const QByteArray program = "tst_processentry";
        if (signalNumber != SIGABRT)
            QVERIFY2(lines[1].contains(program), lines[1].constData());
        QVERIFY2(readFile(report).contains(program), readFile(report).constData());
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
        const int status = runChild(argc, argv);
        if (status != -1)
            return status;
    }
    QApplication application(argc, argv);
    TestProcessEntry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processentry.moc"
