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
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedUser;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A fresh directory under the test's temporary directory.
    QString freshDir(const QString &name)
    {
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
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\nexit %2\n")
                       .arg(record).arg(status).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    static QByteArray recorded(const QString &dir, const QString &program)
    {
        QFile file(dir + "/" + program + ".args");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A fake /proc: numeric entries with "exe" links to the given targets.
    QString fakeProc(const QList<QPair<QString, QString>> &entries)
    {
        const QString dir = freshDir(QStringLiteral("proc"));
        for (const auto &[entry, target] : entries) {
            QDir().mkpath(dir + "/" + entry);
            if (!target.isEmpty())
                QFile::link(target, dir + "/" + entry + "/exe");
        }
        return dir + "/";
    }

    QStringList linesAfterVersion(Logger &logger) { return logger.getLines().mid(1); }

private slots:
    void initTestCase()
    {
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
        QTest::newRow("substring of the path") << QByteArray("nm-applet") << 56;
        QTest::newRow("case-sensitive") << QByteArray("NM-APPLET") << 0;
        QTest::newRow("non-numeric entries ignored") << QByteArray("sneaky") << 0;
        QTest::newRow("absent") << QByteArray("firefox") << 0;
    }
    void findProcessIdInFakeProc()
    {
        QFETCH(QByteArray, name);
        SystemUtils::Paths paths;
        paths.procDir = fakeProc({{"12", "/usr/bin/bash"}, {"self", "/usr/bin/sneaky"},
                                  {"34", ""}, {"56", "/opt/x/nm-applet-gtk"}});
        QTEST(SystemUtils(paths).findProcessId(name), "pid");
    }

    void findProcessIdOnTheRealProc()
    {
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        QCOMPARE(SystemUtils().findProcessId(self), int(getpid()));

        SystemUtils::Paths paths;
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
        QTest::newRow("release unknown") << QByteArray() << false << true << QStringList{died} << true;
        QTest::newRow("cannot start") << QByteArray("DISTRIB_ID=Ubuntu\n") << false << false
                                      << QStringList{died, "Couldn't restart nm-applet!"} << false;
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
        qputenv("PATH", QFile::encodeName(bin));

        SystemUtils::Paths paths;
        paths.procDir = fakeProc(running ? QList<QPair<QString, QString>>{{"7", "/usr/bin/nm-applet"}}
                                         : QList<QPair<QString, QString>>{});
        paths.lsbRelease = path(QStringLiteral("lsb-release"));
        paths.osRelease = path(QStringLiteral("no-os-release"));
        QFile::remove(paths.lsbRelease);
        if (!lsbRelease.isEmpty()) {
            QFile file(paths.lsbRelease);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lsbRelease);
        }

        Logger logger(path(QStringLiteral("log")));
        SystemUtils(paths).ensureNmApplet(&logger);
        QTEST(linesAfterVersion(logger), "log");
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
        const QString me = QFileInfo(tmp + "/alpha").owner();
        const QString parentOwner = QFileInfo(m_dir.path()).owner();
        SystemUtils::Paths paths;
        paths.tmpDir = tmp + "/";

        qputenv("USER", me.toUtf8());
        Logger logger(path(QStringLiteral("log")));
        QVERIFY(SystemUtils(paths).isKeyringValid(&logger));
        // Sorted regardless of case; hidden entries left out; the search stops at the match.
        QCOMPARE(linesAfterVersion(logger),
                 QStringList({"I am '" + me + "'.", "Found : ,  owned by " + me, "Found : ,  owned by " + parentOwner,
                              "Found : alpha,  owned by " + me, "Found : Beta,  owned by " + me,
                              "Found : keyring-XyZ12,  owned by " + me}));

        // Another user's keyring does not count.
        qputenv("USER", "someone-else");
        QVERIFY(!SystemUtils(paths).isKeyringValid(&logger));
        QCOMPARE(logger.getLines().last(), "Found : zulu,  owned by " + me);

        paths.tmpDir = path(QStringLiteral("no-such-dir/"));
        QVERIFY(!SystemUtils(paths).isKeyringValid(&logger));
    }

    void openUrl_data()
    {
        QTest::addColumn<int>("xdgStatus"); // -1: no xdg-open on PATH
        QTest::addColumn<bool>("firefox");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("log");

        const QString url = QStringLiteral("https://portal.example/x?a=1&b=2");
        const QString tryXdg = "Attempting to open the URL using xdg-open : xdg-open \"" + url + "\"";
        const QString tryFirefox = "Attempting to open the URL using firefox : firefox \"" + url + "\"";
        const QStringList noXdg{tryXdg, "Couldn't start with xdg-open.  Error code : 127",
                                "Unknown failure code.  Does xdg-open exist!?", tryFirefox};
        QTest::newRow("xdg-open succeeds") << 0 << true << true << QStringList{tryXdg};
        // Its status is never waited for, so Firefox is not tried.
        QTest::newRow("xdg-open starts, then fails") << 3 << true << true << QStringList{tryXdg};
        QTest::newRow("no xdg-open, firefox starts") << -1 << true << true << noXdg;
        QTest::newRow("no browser at all")
            << -1 << false << false
            << (noXdg + QStringList{"Unable to start the web page with firefox.  There isn't much more we can do.  "
                                    "(Error 127)"});
    }
    void openUrl()
    {
        QFETCH(int, xdgStatus);
        QFETCH(bool, firefox);
        QFETCH(bool, result);
        const QString bin = freshDir(QStringLiteral("bin"));
        if (xdgStatus >= 0)
            standIn(bin, QStringLiteral("xdg-open"), xdgStatus);
        if (firefox)
            standIn(bin, QStringLiteral("firefox"), 0);
        qputenv("PATH", QFile::encodeName(bin));

        const QString url = QStringLiteral("https://portal.example/x?a=1&b=2");
        Logger logger(path(QStringLiteral("log")));
        QCOMPARE(SystemUtils().openUrl(&logger, url), result);
        QTEST(linesAfterVersion(logger), "log");
        if (xdgStatus >= 0)
            QTRY_COMPARE(recorded(bin, QStringLiteral("xdg-open")), "1|" + url.toUtf8());
        if (firefox && xdgStatus < 0) {
            QTRY_COMPARE(recorded(bin, QStringLiteral("firefox")), "1|" + url.toUtf8());
        } else {
            QTest::qWait(200);
            QCOMPARE(recorded(bin, QStringLiteral("firefox")), QByteArray());
        }
    }

    // An opener that runs until its browser is closed does not hold the caller.
    void openUrlDoesNotWaitForTheOpener()
    {
        const QString bin = freshDir(QStringLiteral("bin"));
        const QString release = path(QStringLiteral("release"));
        const QString ended = path(QStringLiteral("ended"));
        QFile::remove(release);
        QFile::remove(ended);
        QFile file(bin + QStringLiteral("/xdg-open"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ni=0\nwhile [ ! -e '%1' ] && [ $i -lt 100 ]; do\n"
                                  "/bin/sleep 0.1; i=$((i+1)); done\n: > '%2'\n")
                       .arg(release, ended)
                       .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin));

        Logger logger(path(QStringLiteral("log")));
        QVERIFY(SystemUtils().openUrl(&logger, QStringLiteral("http://portal.example/")));
        QVERIFY(!QFile::exists(ended));
        QFile(release).open(QIODevice::WriteOnly);
        QTRY_VERIFY(QFile::exists(ended));
    }

    // Shell syntax in a URL reaches the browser unchanged as one argument.
    void openUrlPassesTheUrlAsOneArgument()
    {
        const QString bin = freshDir(QStringLiteral("bin"));
        standIn(bin, QStringLiteral("xdg-open"), 0);
        qputenv("PATH", QFile::encodeName(bin));
        const QString marker = path(QStringLiteral("injected"));
        const QString url = "http://h/a b\"c'd;touch " + marker + "&$(touch " + marker + ")`touch " + marker + "`|x";

        Logger logger(path(QStringLiteral("log")));
        QVERIFY(SystemUtils().openUrl(&logger, url));
        QTRY_COMPARE(recorded(bin, QStringLiteral("xdg-open")), "1|" + url.toUtf8());
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_GUILESS_MAIN(TestSystemUtils)
#include "tst_systemutils.moc"
