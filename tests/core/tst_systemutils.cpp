/*
 * Runs SystemUtils against made-up surroundings: a fake process directory, release files, a
 * temporary directory and shell scripts on PATH, all below one QTemporaryDir. Tests hand these
 * locations over through SystemUtils::Paths and judge the outcome by return values, Logger lines
 * and the files the scripts leave behind. PATH and USER belong to the whole process, so
 * initTestCase saves them and cleanup puts them back after each test function or data row.
 */
#include "core/Logger.h"
#include "core/SystemUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestSystemUtils : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and rows, which reuse names such as "proc", "bin" and "log" in it; it is
    // deleted with the test object.
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedUser;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A fresh directory under the test's temporary directory.
    QString freshDir(const QString &name)
    {
        // Leftovers must go first: an old .args record in "bin" would make a later row look as if
        // the applet had been started.
        QDir(path(name)).removeRecursively();
        QDir().mkpath(path(name));
        return path(name);
    }

    // A stand-in program: records its argument count and first argument, then
    // exits with the status given. Only the shell's built-ins are used, because
    // PATH holds nothing but the stand-ins.
    void standIn(const QString &dir, const QString &program, int status)
    {
        const QString record = dir + "/" + program + ".args";
        QFile file(dir + "/" + program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // arg() replaces %1 and %2 and leaves the %s of printf alone. A run without arguments
        // records "0|".
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\nexit %2\n")
                       .arg(record).arg(status).toUtf8());
        // Closing writes out the buffered script, and the system refuses to execute a file that is
        // still open for writing.
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    static QByteArray recorded(const QString &dir, const QString &program)
    {
        QFile file(dir + "/" + program + ".args");
        // A missing record reads as empty, meaning the program did not run. A finished run cannot
        // look like that, as its record holds at least the count and the bar.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A fake /proc: numeric entries with "exe" links to the given targets.
    QString fakeProc(const QList<QPair<QString, QString>> &entries)
    {
        const QString dir = freshDir(QStringLiteral("proc"));
        for (const auto &[entry, target] : entries) {
            QDir().mkpath(dir + "/" + entry);
            // The link may dangle, so the target need not exist on this machine. An empty target
            // leaves the entry without a link, like a process whose executable cannot be read.
            if (!target.isEmpty())
                QFile::link(target, dir + "/" + entry + "/exe");
        }
        return dir + "/";
    }

    QStringList linesAfterVersion(Logger &logger) { return logger.getLines().mid(1); }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the test functions, which could not work without
        // the directory.
        QVERIFY(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
        m_savedUser = qgetenv("USER");
    }
    void cleanup()
    {
        qputenv("PATH", m_savedPath);
        qputenv("USER", m_savedUser);
    }

    void stripSpecialChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all listed") << QStringLiteral(":&|;,=\"\\*[]$@!%<>#()") << QString();
        QTest::newRow("none listed") << QString::fromUtf8("/home/ann/.certs/ca-cert 1.pem's \u00e9") << QString::fromUtf8("/home/ann/.certs/ca-cert 1.pem's \u00e9");
        // The characters $ ( ) ; | & and > are dropped one by one and nothing takes their place,
        // so "a|b&c>d" closes up to "abcd". Blanks, hyphens and the tilde stay.
        QTest::newRow("mixed") << QStringLiteral("/tmp/$(rm -rf ~);a|b&c>d.pem") << QStringLiteral("/tmp/rm -rf ~abcd.pem");
    }
    void stripSpecialChars()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SystemUtils().stripSpecialChars(text), expected);
    }

    void findProcessIdInFakeProc_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("pid");
        // The name may match anywhere in the link's target: "nm-applet" is found in
        // "/opt/x/nm-applet-gtk", and the entry's name, 56, is the result. A search without a
        // match gives 0.
        QTest::newRow("substring of the path") << QByteArray("nm-applet") << 56;
        QTest::newRow("case-sensitive") << QByteArray("NM-APPLET") << 0;
        QTest::newRow("non-numeric entries ignored") << QByteArray("sneaky") << 0;
        QTest::newRow("absent") << QByteArray("firefox") << 0;
    }
    void findProcessIdInFakeProc()
    {
        QFETCH(QByteArray, name);
        SystemUtils::Paths paths;
        // Entry 34 has no link and must not upset the search. "self" has a matching target for the
        // "sneaky" row, but its name is not a number.
        paths.procDir = fakeProc({{"12", "/usr/bin/bash"}, {"self", "/usr/bin/sneaky"},
                                  {"34", ""}, {"56", "/opt/x/nm-applet-gtk"}});
        QTEST(SystemUtils(paths).findProcessId(name), "pid");
    }

    void findProcessIdOnTheRealProc()
    {
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        QCOMPARE(SystemUtils().findProcessId(self), int(getpid()));

        SystemUtils::Paths paths;
        // A process directory that does not exist gives 0 as well, the same as no match.
        paths.procDir = path(QStringLiteral("no-such-dir/"));
        QCOMPARE(SystemUtils(paths).findProcessId(""), 0);
    }

    void ensureNmApplet_data()
    {
        QTest::addColumn<QByteArray>("lsbRelease");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("started");
        const QString died = QStringLiteral("nm-applet died.  Starting it back up.");
        QTest::newRow("running") << QByteArray("DISTRIB_ID=Ubuntu\n") << true << true << QStringList() << false;
        QTest::newRow("not running") << QByteArray("DISTRIB_ID=Ubuntu\n") << false << true << QStringList{died} << true;
        // With neither release file present, the applet is restarted as on a system that is not
        // Fedora.
        QTest::newRow("release unknown") << QByteArray() << false << true << QStringList{died} << true;
        QTest::newRow("cannot start") << QByteArray("DISTRIB_ID=Ubuntu\n") << false << false
                                      << QStringList{died, "Couldn't restart nm-applet!"} << false;
        // The odd capitals show that the distribution's name is matched regardless of case. The
        // applet is not running here, yet nothing is logged or started.
        QTest::newRow("fedora") << QByteArray("DISTRIB_ID=FeDoRa\n") << false << true << QStringList() << false;
    }
    void ensureNmApplet()
    {
        QFETCH(QByteArray, lsbRelease);
        QFETCH(bool, running);
        QFETCH(bool, installed);
        QFETCH(bool, started);

        const QString bin = freshDir(QStringLiteral("bin"));
        if (installed)
            standIn(bin, QStringLiteral("nm-applet"), 0);
        // PATH is replaced, not extended, so the machine's own nm-applet cannot be started; with
        // an empty directory the start has to fail.
        qputenv("PATH", QFile::encodeName(bin));

        SystemUtils::Paths paths;
        paths.procDir = fakeProc(running ? QList<QPair<QString, QString>>{{"7", "/usr/bin/nm-applet"}}
                                         : QList<QPair<QString, QString>>{});
        paths.lsbRelease = path(QStringLiteral("lsb-release"));
        // This file is never created, which keeps the host's own release file from deciding the
        // result.
        paths.osRelease = path(QStringLiteral("no-os-release"));
        // Rows share this file name, so the previous row's content must not reach the row without
        // release data.
        QFile::remove(paths.lsbRelease);
        if (!lsbRelease.isEmpty()) {
            // The inner scope closes the file, and so writes its content out, before
            // ensureNmApplet reads it.
            QFile file(paths.lsbRelease);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lsbRelease);
        }

        Logger logger(path(QStringLiteral("log")));
        SystemUtils(paths).ensureNmApplet(&logger);
        QTEST(linesAfterVersion(logger), "log");
        // The applet runs as a separate process and may write its record after the call has
        // returned, hence the polling.
        if (started)
            QTRY_COMPARE(recorded(bin, QStringLiteral("nm-applet")), QByteArray("0|"));
        else
            QCOMPARE(recorded(bin, QStringLiteral("nm-applet")), QByteArray());
    }

    void isKeyringValid()
    {
        const QString tmp = freshDir(QStringLiteral("tmp"));
        for (const char *name : {"Beta.txt", "alpha", "keyring-XyZ12", "zulu", ".hidden-keyring"})
            QDir().mkpath(tmp + "/" + name);
        // The expected owner is read from a directory just created, so it does not depend on what
        // USER held before.
        const QString me = QFileInfo(tmp + "/alpha").owner();
        const QString parentOwner = QFileInfo(m_dir.path()).owner();
        SystemUtils::Paths paths;
        paths.tmpDir = tmp + "/";

        qputenv("USER", me.toUtf8());
        Logger logger(path(QStringLiteral("log")));
        // The two lines with an empty name stand for "." and "..", the second owned by the parent
        // directory's owner. Names are logged up to their first dot, so "Beta.txt" shows as
        // "Beta"; "zulu" is absent because the keyring before it matched.
        QVERIFY(SystemUtils(paths).isKeyringValid(&logger));
        // Sorted regardless of case; hidden entries left out; the search stops at the match.
        QCOMPARE(linesAfterVersion(logger),
                 QStringList({"I am '" + me + "'.", "Found : ,  owned by " + me, "Found : ,  owned by " + parentOwner,
                              "Found : alpha,  owned by " + me, "Found : Beta,  owned by " + me,
                              "Found : keyring-XyZ12,  owned by " + me}));

        // Another user's keyring does not count.
        qputenv("USER", "someone-else");
        QVERIFY(!SystemUtils(paths).isKeyringValid(&logger));
        // Reaching "zulu" proves that the search went past the keyring with the wrong owner
        // instead of stopping there.
        QCOMPARE(logger.getLines().last(), "Found : zulu,  owned by " + me);

        paths.tmpDir = path(QStringLiteral("no-such-dir/"));
        QVERIFY(!SystemUtils(paths).isKeyringValid(&logger));
    }
};

// A QCoreApplication is needed for applicationFilePath() and for handling events while
// QTRY_COMPARE polls.
QTEST_GUILESS_MAIN(TestSystemUtils)
#include "tst_systemutils.moc"
