// The script runner: it writes the script into the run's private folder, runs
// it through the shell, logs the status and removes the file. Every test runs
// in a private temporary current directory with a private folder of its own.

#include "core/Logger.h"
#include "core/WorkingFolder.h"
#include "networkmanager/settings/ThreadRunScript.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

class TestThreadRunScript : public QObject
{
    Q_OBJECT

private:
    // Runs the script to its end; true when finished() was emitted.
    bool runScript(const QString &script)
    {
        ThreadRunScript runner(m_logger.get(), script, 1, *m_folder);
        QSignalSpy finished(&runner, &QThread::finished);
        runner.start();
        return runner.wait(30000) && finished.count() == 1;
    }

    bool logged(const QString &line) { return m_logger->getLines().contains(line); }
    QString scriptPath() const { return m_folder->filePath("brightharbour.sh"); }

    std::unique_ptr<QTemporaryDir> m_workDir;
    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<Logger> m_logger;
    QString m_previousDir;

private slots:
    void init()
    {
        m_previousDir = QDir::currentPath();
        m_workDir = std::make_unique<QTemporaryDir>();
        m_logDir = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<WorkingFolder>();
        QVERIFY(m_workDir->isValid() && m_logDir->isValid() && !m_folder->path().isEmpty());
        QVERIFY(QDir::setCurrent(m_workDir->path()));
        m_logger = std::make_unique<Logger>(m_logDir->filePath("test.log"));
    }

    void cleanup()
    {
        QDir::setCurrent(m_previousDir);
        m_logger.reset();
        m_workDir.reset();
        m_folder.reset();
        m_logDir.reset();
    }

    // The file holds the text plus one line feed, lies in the private folder
    // as 0754 while it runs, is handed to the shell as its argument (so a
    // folder mounted noexec would not stop it), and is gone afterwards. The
    // script runs in the current directory.
    void runsScriptAndRemovesIt()
    {
        const QString script = QStringLiteral("cp \"$0\" copy\nstat -c %a \"$0\" > mode\n"
                                              "tr '\\0' ' ' < /proc/$$/cmdline > cmdline");
        QVERIFY(runScript(script));
        QCOMPARE(readFile("copy"), script.toLatin1() + '\n');
        QCOMPARE(readFile("mode"), QByteArray("754\n"));
        QCOMPARE(readFile("cmdline"), "/bin/sh " + QFile::encodeName(scriptPath()) + ' ');
        QVERIFY(!QFileInfo::exists(scriptPath()));
        QVERIFY(!QFileInfo::exists("brightharbour.sh"));
        QVERIFY(logged("Executing pre transition script."));
        QVERIFY(logged("Script returned 0."));
    }

    // The shell sees file names as the file system writes them.
    void fileNamesKeepTheirLetters()
    {
        QVERIFY(runScript(QStringLiteral("touch 'Réseau Campus'")));
        QVERIFY(QFileInfo::exists(QStringLiteral("Réseau Campus")));
    }

    void failingScriptLogsWaitStatus()
    {
        QVERIFY(runScript("touch ran\nexit 1"));
        QVERIFY(QFileInfo::exists("ran"));
        QVERIFY(logged("Script returned 256."));
        QVERIFY(!QFileInfo::exists(scriptPath()));
    }

    // Whatever lies at the script's name beforehand: the runner's own script
    // is what runs, and nothing is written through a link.
    void replacesWhatLiesAtTheName_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("stale script") << "file";
        QTest::newRow("link to an existing file") << "link";
        QTest::newRow("dangling link") << "dangling";
    }

    void replacesWhatLiesAtTheName()
    {
        QFETCH(QString, planted);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString victim = elsewhere.filePath("victim.sh");
        const QByteArray victimText = "touch \"$PWD/victim-ran\"\n";

        if (planted == "file") {
            QVERIFY(writeFile(scriptPath(), "touch stale-ran\n"));
        } else {
            if (planted == "link")
                QVERIFY(writeFile(victim, victimText));
            QVERIFY(QFile::link(victim, scriptPath()));
        }

        QVERIFY(runScript("touch ran"));
        QVERIFY(QFileInfo::exists("ran"));
        QVERIFY(!QFileInfo::exists("stale-ran"));
        QVERIFY(!QFileInfo::exists("victim-ran"));
        QVERIFY(!QFileInfo::exists(scriptPath()) && !QFileInfo(scriptPath()).isSymLink());
        if (planted == "link")
            QCOMPARE(readFile(victim), victimText);
        else
            QVERIFY(!QFileInfo::exists(victim));
    }

    // CI runs as root, so a directory at the name stands in for a directory
    // that cannot be written: nothing runs, and finished() still follows.
    void uncreatableFileRunsNothing()
    {
        QVERIFY(QDir().mkdir(scriptPath()));
        QVERIFY(runScript("touch ran"));
        QVERIFY(logged("Unable to create the script file to run!"));
        QVERIFY(!logged("Executing pre transition script."));
        QVERIFY(!QFileInfo::exists("ran"));
        QVERIFY(QFileInfo(scriptPath()).isDir());
    }

    // A script that cannot be written whole must not run in part. A file-size
    // limit below the script's size makes the write fail even for root.
    void halfWrittenScriptRunsNothing()
    {
        rlimit previous {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);

        const bool finished = runScript("touch ran\n#" + QString(8192, 'x'));

        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(finished);
        QVERIFY(logged("Unable to create the script file to run!"));
        QVERIFY(!logged("Executing pre transition script."));
        QVERIFY(!QFileInfo::exists("ran"));
        QVERIFY(!QFileInfo::exists(scriptPath()));
    }
};

QTEST_GUILESS_MAIN(TestThreadRunScript)
#include "tst_threadrunscript.moc"
