// The process entry: the command-line and session-file credentials, the
// password kept out of the command line and the log, the start without
// NetworkManager, and the crash report. Runs on private buses without
// NetworkManager; whatever ends the process runs in a child.
#include "TestMainWindow.h"

#include "support/MessageBoxAnswerer.h"
#include "support/TestFiles.h"
#include "wizard/CrashHandler.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

namespace {

const char *const CrashChild = "--crash";
const char *const WizardChild = "--wizard";
const char *const NoNetworkManagerChild = "--no-network-manager";

// Faults on an address that is not mapped (not null, which a sanitizer
// would report itself).
[[noreturn]] void crashWithReportAt(const char *path)
{
    if (!installCrashHandler(path))
        _exit(3);
    volatile uintptr_t address = 8;
    *reinterpret_cast<volatile int *>(address) = 1;
    _exit(4);
}

// The start page without NetworkManager, its box answered and echoed (the
// window sees a normal user: no root warning besides).
int startWithoutNetworkManager(int argc, char **argv)
{
    QApplication application(argc, argv);
    MessageBoxAnswerer boxes;
    boxes.setEcho(true);
    TestMainWindow window(QString::fromLocal8Bit(argv[2]));
    window.show();
    window.setStartPage();
    return 5; // setStartPage must have ended the process
}

int runChild(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], CrashChild) == 0)
        crashWithReportAt(argv[2]);
    if (argc == 3 && qstrcmp(argv[1], NoNetworkManagerChild) == 0)
        return startWithoutNetworkManager(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], WizardChild) == 0) {
        WizardOptions options;
        options.logPath = QString::fromLocal8Bit(argv[2]);
        options.crashReportPath = QString::fromLocal8Bit(argv[3]);
        return wizardMain(argc, argv, options);
    }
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
        if (!password.isEmpty()) {
            // Out of the command line, and masked in the log.
            for (const char *argument : std::as_const(argv))
                QVERIFY(!argument || QByteArray(argument) != password.toLatin1());
            window.logger()->log(QStringLiteral("secret ") + password);
            QVERIFY(readFile(log).contains("secret [User Password]"));
            QVERIFY(!readFile(log).contains(password.toLatin1()));
        }
    }

    // The real entry in a child: once the window exists, the password is gone
    // from what other users of the machine can read of the process.
    void passwordLeavesTheCommandLine()
    {
        const QString log = newPath(QStringLiteral("entry.log"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(WizardChild), log, newPath(QStringLiteral("report")),
                     QStringLiteral("-username"), QStringLiteral("bob"), QStringLiteral("-password"),
                     QStringLiteral("Secret-Of-Bob")});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("Setting start page."), 20000);

        const QByteArray commandLine =
            readFile(QStringLiteral("/proc/%1/cmdline").arg(child.processId()));
        child.kill();
        child.waitForFinished();
        QVERIFY(commandLine.contains("-password"));
        QVERIFY2(!commandLine.contains("Secret-Of-Bob"), commandLine.constData());
        QVERIFY(commandLine.contains("bob"));
        QVERIFY(!readFile(log).contains("Secret-Of-Bob"));
    }

    void withoutNetworkManager()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(NoNetworkManagerChild), newPath(QStringLiteral("nonm.log"))});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("Error: The Network Manager daemon is not running.  Please start it and run this "
                                "program again. \n"));
    }

    // plant: what is at the report's name before the crash: nothing, a link
    // to another file, or "missing dir" for a report that cannot be created.
    void crashReport_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("report written") << "" << 201;
        QTest::newRow("planted link replaced") << "link" << 201;
        QTest::newRow("report cannot be created") << "missing dir" << 200;
    }

    void crashReport()
    {
        QFETCH(QString, plant);
        QFETCH(int, exitCode);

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

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CrashChild), report});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        if (exitCode != 201)
            return;

        QVERIFY(!QFileInfo(report).isSymLink());
        if (plant == QLatin1String("link"))
            QCOMPARE(readFile(target), QByteArray("not yours\n"));
        const QList<QByteArray> lines = readFile(report).split('\n');
        QVERIFY(lines.size() >= 3);
        const QRegularExpression header(
            QStringLiteral("^signal 11 \\(Segmentation fault\\), address is 0x8 from 0x[0-9a-f]+$"));
        QVERIFY2(header.match(QString::fromLatin1(lines[0])).hasMatch(), lines[0].constData());
        QVERIFY2(lines[1].startsWith("[bt]: (1) "), lines[1].constData());
        // Frame 1 is the faulting instruction, in this test program.
        QVERIFY2(lines[1].contains("tst_processentry"), lines[1].constData());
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
