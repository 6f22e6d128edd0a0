// The process-state setting against real processes: a copied sleep binary
// with a name of its own stands in for the program, and one run as another
// user (setpriv) shows that processes the user cannot look into are unseen.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/ProcessStateSetting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProcessStateSetting : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_program; // the stand-in's path; its name is unique to this run
    QString m_name;

    bool check(const QString &required, const QString &name, QString *logLine = nullptr)
    {
        Logger logger(m_dir.filePath("process.log"));
        ConfigSetting record;
        record.setRequiredValue(required);
        record.setAdditionalValue(name);
        ProcessStateSetting setting(&record, &logger, nullptr, nullptr, nullptr);
        const bool result = setting.check();
        if (logLine)
            *logLine = logger.getLines().last();
        return result;
    }

    static bool runs(qint64 pid, const QString &path)
    {
        return QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)) == path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString sleep = QStandardPaths::findExecutable("sleep");
        QVERIFY(!sleep.isEmpty());
        m_name = QString("bhstandin%1").arg(getpid());
        m_program = m_dir.filePath(m_name);
        QVERIFY(QFile::copy(sleep, m_program));
        // Another user must reach and run it too.
        for (const QString &entry : {m_dir.path(), m_program})
            QCOMPARE(::chmod(QFile::encodeName(entry).constData(), 0755), 0);
    }

    void fourCases_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("should run, runs") << "1" << true << true << "' is running.  (And should be.)";
        QTest::newRow("should run, does not") << "1" << false << false << "' is NOT running.  (But should be.)";
        QTest::newRow("should not run, does not") << "0" << false << true << "' is NOT running.  (And should NOT be.)";
        QTest::newRow("should not run, runs") << "0" << true << false << "' is running, but should NOT be.";
        QTest::newRow("\"true\" is not \"1\"") << "true" << true << false << "' is running, but should NOT be.";
        QTest::newRow("\" 1\" is not \"1\"") << " 1" << false << true << "' is NOT running.  (And should NOT be.)";
        QTest::newRow("empty means not") << "" << false << true << "' is NOT running.  (And should NOT be.)";
    }

    void fourCases()
    {
        QFETCH(QString, required);
        QFETCH(bool, start);
        QFETCH(QString, logLine);
        QProcess process;
        if (start) {
            process.start(m_program, {"300"});
            QVERIFY(process.waitForStarted());
        }
        QString line;
        const bool result = check(required, m_name, &line);
        process.kill();
        process.waitForFinished();
        QTEST(result, "result");
        QCOMPARE(line, "Process '" + m_name + logLine);
    }

    // A part of the name matches, and an empty name matches any process the
    // user can look into (this test itself).
    void partialNames()
    {
        QProcess process;
        process.start(m_program, {"300"});
        QVERIFY(process.waitForStarted());
        const bool part = check("1", m_name.left(6));
        process.kill();
        process.waitForFinished();
        QVERIFY(part);
        QVERIFY(check("1", QString()));
    }

    // Looking as an ordinary user, another user's program is not seen.
    void otherUsersProcessUnseen()
    {
        if (geteuid() != 0)
            QSKIP("starting a process as another user needs root");
        QProcess other;
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", m_program, "300"});
        QVERIFY(other.waitForStarted());
        const qint64 pid = other.processId();
        QVERIFY(QTest::qWaitFor([&] { return runs(pid, m_program); }, 5000));

        const bool seenAsRoot = check("1", m_name);
        // Another unprivileged user looks: the exe links of nobody's processes
        // cannot be read.
        QCOMPARE(::seteuid(65533), 0);
        const bool seenAsUser = check("1", m_name);
        QCOMPARE(::seteuid(0), 0);
        other.kill();
        other.waitForFinished();
        QVERIFY(seenAsRoot);
        QVERIFY(!seenAsUser);
    }
};

QTEST_GUILESS_MAIN(TestProcessStateSetting)
#include "tst_processstatesetting.moc"
