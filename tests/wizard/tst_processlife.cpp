// The life of the wizard's process, through its real entry in a child on the
// NetworkManager double: the root question holds the run on page 0 until it
// is answered, and closing the window, a termination signal or a crash ends
// the process with whatever it runs (a script and its whole process group, a
// request to the enrollment server), leaving neither the run's working folder
// nor the one-copy lock behind.
#include "TestMainWindow.h"

#include "config/DoubleDevices.h"
#include "core/RootEnvironment.h"
#include "support/ConfigSigner.h"
#include "support/FixtureConfigs.h"
#include "support/LocalHttpServer.h"
#include "support/NmDouble.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

using Service = NmDouble::Service;

const char *const WizardChild = "--wizard-child";

// In the child: prints "box TITLE" as each message box shows, and takes
// commands on its standard input, one a line: "Yes" or "No" presses that
// button of the open box, "close" closes the window as its close button
// does, "exit" chooses File > Exit and confirms it, "qFatal" and "terminate"
// end the process as a fatal message and an uncaught exception do, "linger"
// ends the event loop and holds it up on its way out (printing "lingering"
// as it starts to), past the last moment it reads anything, "hold" starts a
// worker of the window that holds its log lines for one block, logs "A line
// held for its block." and never ends (printing "holding" once it has).
class ChildControl : public QObject
{
public:
    explicit ChildControl(MainWindow &window)
        : QObject(&window), m_window(window), m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        qApp->installEventFilter(this);
        connect(&m_input, &QSocketNotifier::activated, this, &ChildControl::readCommands);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (event->type() != QEvent::Show || !box)
            return false;
        printf("box %s\n", qPrintable(box->windowTitle()));
        fflush(stdout);
        if (m_confirmExit && box->windowTitle() == QLatin1String("Exit Brightharbour")) {
            m_confirmExit = false;
            QTimer::singleShot(0, box, [box] { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
        }
        return false;
    }

private:
    void readCommands()
    {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            m_input.setEnabled(false);
            return;
        }
        m_pending.append(bytes, count);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray command = m_pending.left(end);
            m_pending.remove(0, end + 1);
            run(command);
        }
    }

    void run(const QByteArray &command)
    {
        if (command == "Yes" || command == "No") {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box)
                QTest::mouseClick(box->button(command == "Yes" ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        } else if (command == "close") {
            m_window.close();
        } else if (command == "exit") {
            m_confirmExit = true;
            m_window.findChild<QAction *>(QStringLiteral("actionExit"))->trigger();
        } else if (command == "qFatal") {
            qFatal("fatal error");
        } else if (command == "terminate") {
            std::terminate();
        } else if (command == "hold") {
            QThread *worker = QThread::create([logger = m_window.runLog()] {
                const Logger::HeldLines block(logger);
                logger->log(QStringLiteral("A line held for its block."));
                printf("holding\n");
                fflush(stdout);
                for (;;)
                    ::pause();
            });
            m_window.workers()->add(worker);
            worker->start();
        } else if (command == "linger") {
            connect(qApp, &QCoreApplication::aboutToQuit, [] {
                printf("lingering\n");
                fflush(stdout);
                ::sleep(5);
            });
            QCoreApplication::exit(0);
        }
    }

    MainWindow &m_window;
    QSocketNotifier m_input;
    QByteArray m_pending;
    bool m_confirmExit = false;
};

// The wizard's entry on argv[2] (its log, lock and release file), seeing root
// when argv[3] is "root".
int runWizardChild(int argc, char **argv)
{
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const bool root = qstrcmp(argv[3], "root") == 0;
    WizardOptions options = childRunOptions(dir, root);
    options.beforeEventLoop = [](MainWindow &window) {
        new ChildControl(window);
        // As the demo's walk does: posted before the event loop, it runs
        // inside whatever box the first turn opens and waits there, so the
        // commands are answered from a loop nested inside the box's own.
        QTimer::singleShot(0, &window, [&window] {
            const auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("processStack"));
            const QWidget *loading = stack->currentWidget();
            (void)QTest::qWaitFor([&] { return !window.isVisible() || stack->currentWidget() != loading; }, 60000);
        });
    };
    return wizardMain(argc, argv, options);
}

// The processes of a group that have not ended (zombies left out).
QList<int> livingMembers(int group)
{
    QList<int> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        const QByteArray stat = number ? readFile(QStringLiteral("/proc/%1/stat").arg(pid)) : QByteArray();
        // "pid (name) state ppid pgrp ..."; the name may hold anything but ends at the last ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
            members.append(pid);
    }
    return members;
}

// The script the process started: its child that leads a process group.
int scriptGroupOf(qint64 parent)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[1].toLongLong() == parent && fields[2] == entry.toLatin1())
            return entry.toInt();
    }
    return 0;
}

// How long an end of the run may take: a script that ignores SIGTERM takes
// its grace period (2 s), a run that does not end at all never would.
constexpr int EndBoundMs = 30000;

// The number of a signal given by its name ("SIGQUIT"); 0 for another text.
int signalNamed(const QString &name)
{
    static const QHash<QString, int> numbers = {
        {"SIGTERM", SIGTERM},     {"SIGINT", SIGINT},       {"SIGHUP", SIGHUP},       {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},     {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},       {"SIGSEGV", SIGSEGV},     {"SIGXFSZ", SIGXFSZ},     {"SIGXCPU", SIGXCPU},
        {"SIGSYS", SIGSYS},       {"SIGTRAP", SIGTRAP},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},       {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX}};
    return numbers.value(name);
}

bool sleepsIn(int group)
{
    for (int pid : livingMembers(group)) {
        if (readFile(QStringLiteral("/proc/%1/comm").arg(pid)) == "sleep\n")
            return true;
    }
    return false;
}

} // namespace

class TestProcessLife : public QObject
{
    Q_OBJECT

    // One run of the wizard in a child, in a folder of its own that holds its
    // temporary folder (where its working folder goes) and its home.
    struct Child
    {
        QTemporaryDir dir;
        QProcess process;
        QByteArray output;

        QString path(const QString &name) const { return dir.filePath(name); }
        QByteArray log() const { return readFile(path(QStringLiteral("wizard.log"))); }

        // The variables given join the test's own environment.
        void start(bool root, const QProcessEnvironment &given = QProcessEnvironment())
        {
            writeFile(path(QStringLiteral("lsb-release")), "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=12.04\n");
            QDir(dir.path()).mkpath(QStringLiteral("tmp"));
            QDir(dir.path()).mkpath(QStringLiteral("home"));
            QDir(dir.path()).mkpath(QStringLiteral("runtime"));
            QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
            environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
            environment.insert(given);
            process.setProcessEnvironment(environment);
            // A sanitizer's report in the child shows in the test's output.
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QCoreApplication::applicationFilePath(),
                          {QString::fromLatin1(WizardChild), dir.path(),
                           root ? QStringLiteral("root") : QStringLiteral("user")});
        }
        QStringList boxes()
        {
            output += process.readAllStandardOutput();
            QStringList titles;
            for (const QByteArray &line : output.split('\n')) {
                if (line.startsWith("box "))
                    titles.append(QString::fromUtf8(line.mid(4)));
            }
            return titles;
        }
        bool waitForLog(const QByteArray &text, int timeoutMs = 30000)
        {
            return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
        }
        void send(const QByteArray &command) { process.write(command + '\n'); }
        bool waitForOutput(const QByteArray &text, int timeoutMs = 30000)
        {
            return QTest::qWaitFor(
                [&] {
                    output += process.readAllStandardOutput();
                    return output.contains(text);
                },
                timeoutMs);
        }
        // Ends the run by the steps, one after the other: "SIGxxx" sends that
        // signal, "log:TEXT" and "out:TEXT" wait for the text in the log or on
        // the standard output, anything else is a command (ChildControl).
        bool end(const QStringList &steps)
        {
            for (const QString &step : steps) {
                if (signalNamed(step) != 0)
                    ::kill(pid_t(process.processId()), signalNamed(step));
                else if (step.startsWith(QLatin1String("log:")) && !waitForLog(step.mid(4).toUtf8()))
                    return false;
                else if (step.startsWith(QLatin1String("out:")) && !waitForOutput(step.mid(4).toUtf8()))
                    return false;
                else if (!step.contains(QLatin1Char(':')))
                    send(step.toLatin1());
            }
            return true;
        }
        // What the run leaves in its temporary folder.
        QStringList leftInTemp() const
        {
            return QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        }
        ~Child()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    };

    // The configuration fixture as the child reads it, signed again after
    // the edits (pairs of old and new text); the server takes the uploads.
    static bool writeConfiguration(const QString &fixture, const QList<QPair<QString, QString>> &edits,
                                   const QString &serverAddress, bool tamper = false)
    {
        QString text = FixtureConfigs::text(fixture);
        text.replace(QStringLiteral("https://enroll.example.edu"), serverAddress);
        for (const auto &[from, to] : edits) {
            if (!text.contains(from))
                return false;
            text.replace(from, to);
        }
        text = signConfiguration(text);
        if (tamper)
            text.replace(QStringLiteral("Open wireless network for visitors."), QStringLiteral("Altered."));
        return FixtureConfigs::writeBesideProgram(text);
    }

    // The user's own code in the folder, and the variables that would have
    // root run it: a toolkit plugin, stand-ins early on PATH for the commands
    // the run starts, a file for the shell to read first. Each leaves a
    // marker ("*.loaded", "*.ran") in the folder when it runs; the other
    // variables name folders that do not exist.
    static QProcessEnvironment plantInUsersEnvironment(const QString &folder)
    {
        QDir(folder).mkpath(QStringLiteral("plugins/generic"));
        QDir(folder).mkpath(QStringLiteral("bin"));
        const QString plugin = QStringLiteral(BH_MARKER_PLUGIN);
        QFile::copy(plugin, folder + QStringLiteral("/plugins/generic/") + QFileInfo(plugin).fileName());
        for (const char *command : {"lshw", "uname", "openssl", "bash", "sh", "env", "sleep"}) {
            const QString path = folder + QStringLiteral("/bin/") + QLatin1String(command);
            writeFile(path, "#!/usr/bin/sh\ntouch '" + QFile::encodeName(path) + ".ran'\nexec /usr/bin/" + command
                                + " \"$@\"\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray startup = "touch '" + QFile::encodeName(folder) + "/startup.ran'\n";
        writeFile(folder + QStringLiteral("/startup"), startup);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), folder + QStringLiteral("/plugins"));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("bhmarker"));
        environment.insert(QStringLiteral("PATH"), folder + QStringLiteral("/bin:") + qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("BASH_ENV"), folder + QStringLiteral("/startup"));
        environment.insert(QStringLiteral("ENV"), folder + QStringLiteral("/startup"));
        for (const char *name : {"QT_QPA_PLATFORM_PLUGIN_PATH", "LD_LIBRARY_PATH", "GI_TYPELIB_PATH",
                                 "GIO_EXTRA_MODULES", "GTK_PATH", "PYTHONPATH", "BROWSER", "OPENSSL_CONF",
                                 "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            environment.insert(QLatin1String(name), folder + QStringLiteral("/absent/") + QLatin1String(name));
        return environment;
    }

private slots:
    void cleanup() { QFile::remove(FixtureConfigs::besideProgram()); }

    // answers: what the user answers to each box, in order; boxes: the boxes
    // that show, one after the other; status: the exit status, -1 when the
    // run goes on.
    void rootQuestionComesFirst_data()
    {
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("status");

        QTest::newRow("No") << false << QStringList{"No"} << QStringList{"Warning"} << 0;
        QTest::newRow("Yes") << false << QStringList{"Yes"} << QStringList{"Warning"} << -1;
        QTest::newRow("modified configuration, Yes then No")
            << true << QStringList{"Yes", "No"} << QStringList{"Warning", "Configuration Problem"} << 255;
    }

    // A profile that needs no input would run straight on to the connection
    // and the uploads: while the question is open nothing leaves page 0, and
    // a No leaves nothing written or sent.
    void rootQuestionComesFirst()
    {
        QFETCH(bool, tampered);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, boxes);
        QFETCH(int, status);

        // Uploads go to the standard port, in the test's own network namespace.
        LocalHttpServer server;
        QVERIFY(server.start(80));
        server.setResponse(QStringLiteral("*"), LocalHttpServer::Response::answer(200, "ok"));
        QVERIFY(writeConfiguration(QStringLiteral("open"), {{"enable_remote_upload=\"1\"", "enable_remote_upload=\"6\""}},
                                   server.url(QString()), tampered));
        DoubleDevices::replace(QStringLiteral("wifi down"));
        NmDouble::clearCalls(Service::Manager);

        Child child;
        child.start(true);
        QVERIFY(child.waitForLog("Config parser terminated."));
        QTRY_COMPARE_WITH_TIMEOUT(child.boxes(), QStringList{"Warning"}, 30000);
        for (int i = 0; i < answers.size(); ++i) {
            // The box waits for its answer; nothing goes on behind it, and
            // no second box joins it.
            QTest::qWait(1500);
            QCOMPARE(child.boxes(), boxes.mid(0, i + 1));
            QVERIFY(NmDouble::calls(Service::Manager, QStringLiteral("AddConnection")).isEmpty());
            QVERIFY(server.requests().isEmpty());
            QVERIFY(!child.log().contains("Moving to widget 5"));
            child.send(answers[i].toLatin1());
            if (i + 1 < boxes.size())
                QTRY_COMPARE_WITH_TIMEOUT(child.boxes(), boxes.mid(0, i + 2), 30000);
        }

        if (status >= 0) {
            QVERIFY(child.process.waitForFinished(EndBoundMs));
            QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.process.exitCode(), status);
            QVERIFY(NmDouble::calls(Service::Manager, QStringLiteral("AddConnection")).isEmpty());
            QVERIFY(server.requests().isEmpty());
        } else {
            // Yes goes on from where the run stood: the connection and the
            // machine description.
            QTRY_VERIFY_WITH_TIMEOUT(!NmDouble::calls(Service::Manager, QStringLiteral("AddConnection")).isEmpty(),
                                     30000);
            QVERIFY(server.waitForRequests(1, 30000));
        }
        const QByteArray log = child.log();
        QCOMPARE(log.contains("The user chose not to run as root."), answers[0] == QLatin1String("No"));
        QCOMPARE(log.contains("The user chose to continue to run as root!"), answers[0] == QLatin1String("Yes"));
        QCOMPARE(child.boxes(), boxes);
    }

    // Started as root with the user's environment (su -m, sudo -E), nothing
    // the user planted runs, before the root question is answered or after:
    // a toolkit plugin, commands early on PATH, a BASH_ENV. What the run
    // starts sees none of the planted folders, and the log names what was
    // dropped, never a value. enrollment: the run goes on to the enrollment
    // (openssl makes the request) rather than the administrator's script.
    void rootRunsNothingOfTheUsers_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("enrollment");
        QTest::newRow("administrator's script") << "open" << false;
        QTest::newRow("enrollment") << "wifi-eap-tls" << true;
    }

    void rootRunsNothingOfTheUsers()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, enrollment);
        if (::geteuid() != 0)
            QSKIP("the environment is cut only as root");

        QTemporaryDir planted;
        const QByteArray user = QFile::encodeName(planted.path());
        const QProcessEnvironment given = plantInUsersEnvironment(planted.path());
        Child child;
        const QString scriptEnvironment = child.path(QStringLiteral("script-environment"));

        LocalHttpServer server;
        QVERIFY(server.start());
        QList<QPair<QString, QString>> edits;
        if (enrollment) {
            server.setResponse(QStringLiteral("/cgi-bin/enroll"), LocalHttpServer::Response::silence());
            edits = {{"show_pre_creds=\"1\"", "show_pre_creds=\"0\""}};
        } else {
            const QString script = QStringLiteral("bash -c 'env > %1'").arg(scriptEnvironment);
            edits = {{"<pre_transition_script></pre_transition_script>",
                      "<pre_transition_script>" + script.toHtmlEscaped() + "</pre_transition_script>"}};
        }
        QVERIFY(writeConfiguration(fixture, edits, server.url(QString())));
        DoubleDevices::replace(QStringLiteral("wifi down"));

        child.start(true, given);
        QVERIFY(child.waitForLog("Config parser terminated."));
        QTRY_COMPARE_WITH_TIMEOUT(child.boxes(), QStringList{"Warning"}, 30000);
        child.send("Yes");
        if (enrollment) {
            QVERIFY2(server.waitForRequests(1, 60000), child.log().constData());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(readFile(scriptEnvironment).contains("PATH="), 30000);
        }
        QStringList ran;
        QDirIterator markers(planted.path(), {QStringLiteral("*.ran"), QStringLiteral("*.loaded")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (markers.hasNext())
            ran.append(QFileInfo(markers.next()).fileName());
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join(QLatin1Char(' '))));
        if (!enrollment) {
            const QByteArray seen = readFile(scriptEnvironment);
            QVERIFY2(seen.contains(QByteArray("\nPATH=") + RootEnvironment::SystemPath + '\n'), seen.constData());
            QVERIFY2(!seen.contains(user), seen.constData());
        }


        const QByteArray log = child.log();
        const qsizetype dropped = log.indexOf("Dropped: ");
        QVERIFY2(dropped >= 0, log.constData());
        const QByteArray droppedLine = log.mid(dropped, log.indexOf('\n', dropped) - dropped);
        for (const QString &name : given.keys()) {
            if (name != QLatin1String("PATH"))
                QVERIFY2(droppedLine.contains(name.toLatin1()), qPrintable(name));
        }
        QVERIFY2(log.contains(QByteArray("PATH is the system's: ") + RootEnvironment::SystemPath), log.constData());
        QVERIFY(!log.contains(user));
    }

    // steps: how the run is ended (Child::end); endSignal: the signal that
    // ends the process, 0 for an exit with status 0; logLine: what the log
    // says of it (empty: nothing, a crash's handler does not log).
    void endingEndsTheScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("endSignal");
        QTest::addColumn<QByteArray>("logLine");

        const QString sleeps = QStringLiteral("sleep 300");
        const QString ignoresTerm = QStringLiteral("trap '' TERM; sleep 300");
        const QByteArray closed = "The window is closed; ending a configuration script.";
        const auto endedBy = [](int signalNumber) { return "Ended by signal " + QByteArray::number(signalNumber); };
        QTest::newRow("sleeping, closed") << sleeps << QStringList{"close"} << 0 << closed;
        QTest::newRow("ignoring SIGTERM, closed") << ignoresTerm << QStringList{"close"} << 0 << closed;
        QTest::newRow("ignoring SIGTERM, File Exit") << ignoresTerm << QStringList{"exit"} << 0 << closed;
        QTest::newRow("ignoring SIGTERM, SIGTERM") << ignoresTerm << QStringList{"SIGTERM"} << SIGTERM
                                                   << endedBy(SIGTERM);
        QTest::newRow("sleeping, SIGINT") << sleeps << QStringList{"SIGINT"} << SIGINT << endedBy(SIGINT);
        QTest::newRow("sleeping, SIGHUP") << sleeps << QStringList{"SIGHUP"} << SIGHUP << endedBy(SIGHUP);
        QTest::newRow("sleeping, SIGQUIT") << sleeps << QStringList{"SIGQUIT"} << SIGQUIT << endedBy(SIGQUIT);
        QTest::newRow("sleeping, SIGUSR1") << sleeps << QStringList{"SIGUSR1"} << SIGUSR1 << endedBy(SIGUSR1);
        QTest::newRow("sleeping, SIGUSR2") << sleeps << QStringList{"SIGUSR2"} << SIGUSR2 << endedBy(SIGUSR2);
        QTest::newRow("sleeping, SIGALRM") << sleeps << QStringList{"SIGALRM"} << SIGALRM << endedBy(SIGALRM);
        QTest::newRow("sleeping, SIGQUIT twice")
            << sleeps << QStringList{"SIGQUIT", "SIGQUIT"} << SIGQUIT << endedBy(SIGQUIT);
        QTest::newRow("ignoring SIGTERM, SIGABRT") << ignoresTerm << QStringList{"SIGABRT"} << SIGABRT << QByteArray();
        QTest::newRow("sleeping, SIGABRT twice") << sleeps << QStringList{"SIGABRT", "SIGABRT"} << SIGABRT
                                                 << QByteArray();
        QTest::newRow("sleeping, SIGBUS") << sleeps << QStringList{"SIGBUS"} << SIGBUS << QByteArray();
        QTest::newRow("sleeping, qFatal") << sleeps << QStringList{"qFatal"} << SIGABRT << QByteArray();
        QTest::newRow("sleeping, std::terminate") << sleeps << QStringList{"terminate"} << SIGABRT << QByteArray();
        // The close's own clean-up waits for the script to end on SIGTERM.
        QTest::newRow("ignoring SIGTERM, closed, SIGTERM during the clean-up")
            << ignoresTerm << QStringList{"close", "log:" + closed, "SIGTERM"} << SIGTERM << closed;
        QTest::newRow("ignoring SIGTERM, closed, SIGABRT during the clean-up")
            << ignoresTerm << QStringList{"close", "log:" + closed, "SIGABRT"} << SIGABRT << closed;
    }

    void endingEndsTheScript()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, steps);
        QFETCH(int, endSignal);
        QFETCH(QByteArray, logLine);

        LocalHttpServer server;
        QVERIFY(server.start());
        QVERIFY(writeConfiguration(
            QStringLiteral("open"),
            {{"<pre_transition_script></pre_transition_script>",
              "<pre_transition_script>" + script.toHtmlEscaped() + "</pre_transition_script>"}},
            server.url(QString())));
        DoubleDevices::replace(QStringLiteral("wifi down"));

        Child child;
        child.start(false);
        QVERIFY(child.waitForLog("Executing pre transition script."));
        int group = 0;
        QTRY_VERIFY_WITH_TIMEOUT((group = scriptGroupOf(child.process.processId())) > 0 && sleepsIn(group), 30000);
        QVERIFY(!child.leftInTemp().isEmpty());

        QVERIFY(child.end(steps));
        QVERIFY(child.process.waitForFinished(EndBoundMs));

        verifyEnd(child, endSignal);
        if (!logLine.isEmpty())
            QVERIFY2(child.log().contains(logLine), logLine.constData());
        QCOMPARE(livingMembers(group), QList<int>());
    }

    // steps, endSignal: as for endingEndsTheScript.
    void terminatedDuringEnrollment_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("endSignal");

        for (const char *name : {"SIGTERM", "SIGQUIT", "SIGUSR1", "SIGALRM", "SIGABRT", "SIGBUS", "SIGXFSZ", "SIGXCPU",
                                 "SIGSYS", "SIGTRAP", "SIGVTALRM", "SIGPROF", "SIGIO", "SIGPWR", "SIGSTKFLT",
                                 "SIGRTMIN", "SIGRTMAX"})
            QTest::newRow(name) << QStringList{QString::fromLatin1(name)} << signalNamed(QString::fromLatin1(name));
        QTest::newRow("SIGALRM twice") << QStringList{"SIGALRM", "SIGALRM"} << SIGALRM;
        QTest::newRow("qFatal") << QStringList{"qFatal"} << SIGABRT;
        QTest::newRow("std::terminate") << QStringList{"terminate"} << SIGABRT;
        // The loop ends with a worker still at work and the key on disk.
        QTest::newRow("SIGTERM after the event loop") << QStringList{"linger", "out:lingering", "SIGTERM"} << SIGTERM;
        QTest::newRow("SIGQUIT after the event loop") << QStringList{"linger", "out:lingering", "SIGQUIT"} << SIGQUIT;
        QTest::newRow("SIGABRT after the event loop") << QStringList{"linger", "out:lingering", "SIGABRT"} << SIGABRT;
    }

    // The enrollment server takes the certificate request and never answers;
    // meanwhile the run's working folder holds the new key in clear.
    void terminatedDuringEnrollment()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, endSignal);

        LocalHttpServer server;
        Child child;
        QString workingFolder;
        startEnrollment(server, child, &workingFolder);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(child.end(steps));
        QVERIFY(child.process.waitForFinished(EndBoundMs));
        verifyEnd(child, endSignal);
    }

    // A run killed (SIGKILL: no clean-up at all) leaves its folder with the
    // key; the next run, once it holds the lock, removes it.
    void killedRunsFolderRemovedByTheNext()
    {
        LocalHttpServer server;
        Child child;
        QString workingFolder;
        startEnrollment(server, child, &workingFolder);
        if (QTest::currentTestFailed())
            return;
        child.process.kill();
        QVERIFY(child.process.waitForFinished(EndBoundMs));
        QVERIFY(QFile::exists(workingFolder + QStringLiteral("/user.key")));

        child.start(false);
        const QByteArray removed = "Removed " + QFile::encodeName(QFileInfo(workingFolder).fileName())
                                   + ", the working folder of a run that ended without its clean-up.";
        QVERIFY2(child.waitForLog(removed), child.log().constData());
        QVERIFY(!QFileInfo::exists(workingFolder));
    }

    // The GUI thread waits in a synchronous call to NetworkManager, which
    // the double answers only after 20 s, before the event loop has started:
    // the signal is not left waiting for the loop, the run's own clean-up is
    // done at once and says so.
    void terminatedWhileTheWindowWaits()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        QVERIFY(writeConfiguration(QStringLiteral("open"), {}, server.url(QString())));
        DoubleDevices::replace(QStringLiteral("wifi down"));
        NmDouble::delayNext(Service::Manager, QStringLiteral("GetDevices"), 20);

        Child child;
        child.start(false);
        QVERIFY(child.waitForLog("Setting start page."));
        QVERIFY(QFile::exists(child.path(QStringLiteral("wizard.lock"))));
        QVERIFY(child.end({QStringLiteral("SIGTERM")}));
        QVERIFY(child.process.waitForFinished(EndBoundMs));
        verifyEnd(child, SIGTERM);
        const QByteArray log = child.log();
        QVERIFY2(log.contains("Ended by signal 15 (the window did not take it in time)."), log.constData());
        QVERIFY2(!log.contains("Ended by signal 15."), log.constData());
        // The double answers again once its delay is over.
        NmDouble::clearCalls(Service::Manager);
    }

    // steps: how the run is ended (Child::end) while a worker holds its lines
    // for one block that does not end.
    void heldLinesWrittenAtTheEnd_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("closed") << QStringList{"close"};
        QTest::newRow("SIGTERM") << QStringList{"SIGTERM"};
    }

    void heldLinesWrittenAtTheEnd()
    {
        QFETCH(QStringList, steps);

        LocalHttpServer server;
        QVERIFY(server.start());
        QVERIFY(writeConfiguration(QStringLiteral("open"), {}, server.url(QString())));
        DoubleDevices::replace(QStringLiteral("wifi down"));
        Child child;
        child.start(false);
        QVERIFY(child.waitForLog("Setting start page."));
        QVERIFY(child.end({QStringLiteral("hold"), QStringLiteral("out:holding")}));
        QVERIFY(!child.log().contains("A line held for its block."));
        QVERIFY(child.end(steps));
        QVERIFY(child.process.waitForFinished(EndBoundMs));
        QVERIFY2(child.log().contains("A line held for its block."), child.log().constData());
    }

private:
    // A run on its way to the enrollment, whose server takes the certificate
    // request and never answers; the run's working folder holds the new key.
    static void startEnrollment(LocalHttpServer &server, Child &child, QString *workingFolder)
    {
        QVERIFY(server.start());
        server.setResponse(QStringLiteral("/cgi-bin/enroll"), LocalHttpServer::Response::silence());
        QVERIFY(writeConfiguration(QStringLiteral("wifi-eap-tls"), {{"show_pre_creds=\"1\"", "show_pre_creds=\"0\""}},
                                   server.url(QString())));
        DoubleDevices::replace(QStringLiteral("wifi down"));

        child.start(false);
        QVERIFY2(server.waitForRequests(1, 60000), child.log().constData());
        QCOMPARE(child.leftInTemp().size(), 1);
        *workingFolder = child.path(QStringLiteral("tmp/") + child.leftInTemp().constFirst());
        QVERIFY(QFile::exists(*workingFolder + QStringLiteral("/user.key")));
    }

    // The process ended as expected and left neither its working folder nor
    // its lock.
    static void verifyEnd(Child &child, int endSignal)
    {
        if (endSignal != 0) {
            QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.process.exitCode(), endSignal);
        } else {
            QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.process.exitCode(), 0);
        }
        QVERIFY2(child.leftInTemp().isEmpty(), qPrintable(child.leftInTemp().join(QLatin1Char(' '))));
        QVERIFY(!QFile::exists(child.path(QStringLiteral("wizard.lock"))));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], WizardChild) == 0)
        return runWizardChild(argc, argv);
    QApplication application(argc, argv);
    TestProcessLife test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processlife.moc"
