// The script runner: it writes the script next to the process, runs it through
// the shell, logs the status and removes the file. Every test runs in a private
// temporary current directory.

#include "core/Logger.h"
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
        ThreadRunScript runner(m_logger.get(), script, 1);
        QSignalSpy finished(&runner, &QThread::finished);
        runner.start();
        return runner.wait(30000) && finished.count() == 1;
    }

    bool logged(const QString &line) { return m_logger->getLines().contains(line); }

    std::unique_ptr<QTemporaryDir> m_workDir;
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<Logger> m_logger;
    QString m_previousDir;

private slots:
    void init()
    {
        m_previousDir = QDir::currentPath();
        m_workDir = std::make_unique<QTemporaryDir>();
        m_logDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_workDir->isValid() && m_logDir->isValid());
        QVERIFY(QDir::setCurrent(m_workDir->path()));
        m_logger = std::make_unique<Logger>(m_logDir->filePath("test.log"));
    }

    void cleanup()
    {
        QDir::setCurrent(m_previousDir);
        m_logger.reset();
        m_workDir.reset();
        m_logDir.reset();
    }

    // The file holds the text plus one line feed, is executable as 0754 while
    // it runs, and is gone afterwards.
    void runsScriptAndRemovesIt()
    {
        const QString script = QStringLiteral("cp brightharbour.sh copy\nstat -c %a brightharbour.sh > mode");
        QVERIFY(runScript(script));
        QCOMPARE(readFile("copy"), script.toLatin1() + '\n');
        QCOMPARE(readFile("mode"), QByteArray("754\n"));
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
        QVERIFY(!QFileInfo::exists("brightharbour.sh"));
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
            QVERIFY(writeFile("brightharbour.sh", "touch stale-ran\n"));
        } else {
            if (planted == "link")
                QVERIFY(writeFile(victim, victimText));
            QVERIFY(QFile::link(victim, "brightharbour.sh"));
        }

        QVERIFY(runScript("touch ran"));
        QVERIFY(QFileInfo::exists("ran"));
        QVERIFY(!QFileInfo::exists("stale-ran"));
        QVERIFY(!QFileInfo::exists("victim-ran"));
        QVERIFY(!QFileInfo::exists("brightharbour.sh") && !QFileInfo("brightharbour.sh").isSymLink());
        if (planted == "link")
            QCOMPARE(readFile(victim), victimText);
        else
            QVERIFY(!QFileInfo::exists(victim));
    }

    // CI runs as root, so a directory at the name stands in for a directory
    // that cannot be written: nothing runs, and finished() still follows.
    void uncreatableFileRunsNothing()
    {
        QVERIFY(QDir().mkdir("brightharbour.sh"));
        QVERIFY(runScript("touch ran"));
        QVERIFY(logged("Unable to create the script file to run!"));
        QVERIFY(!logged("Executing pre transition script."));
        QVERIFY(!QFileInfo::exists("ran"));
        QVERIFY(QFileInfo("brightharbour.sh").isDir());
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
        QVERIFY(!QFileInfo::exists("brightharbour.sh"));
    }
};

QTEST_GUILESS_MAIN(TestThreadRunScript)
#include "tst_threadrunscript.moc"
