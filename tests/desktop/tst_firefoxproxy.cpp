// The Firefox proxy setting over a temporary home: profiles.ini and prefs.js
// as the browser writes them, the check, the fix and the second check as the
// settings worker runs them, and the ending of the user's own browsers (a
// copied sleep binary stands in for Firefox). Runs in private PID and mount
// namespaces, so no browser outside the test can be reached.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/FirefoxProfileList.h"
#include "desktop/FirefoxProxy.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray OtherPref = "user_pref(\"browser.startup.page\", 3);\n";
const QByteArray LastPref = "user_pref(\"zz.last\", \"x\");\n";

QByteArray typeLine(int type)
{
    return "user_pref(\"network.proxy.type\", " + QByteArray::number(type) + ");\n";
}

// A file only its owner may read and write, as the browser keeps its profile.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    return writeFile(path, content) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

dev_t deviceOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_dev : 0;
}

// What the worker saw of one setting: the first check, and the second after
// the fix when the first failed.
struct Outcome
{
    bool first = false;
    bool fixed = false;
    bool second = false;
};

} // namespace

class TestFirefoxProxy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_home = 0;

    // A fresh home for each case, with letters beyond ASCII in its path.
    QString newHome()
    {
        const QString home = m_dir.filePath(QString::fromUtf8("h\u00e9me-%1").arg(++m_home));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        return home;
    }

    static QString profileDir(const QString &home) { return home + "/.mozilla/firefox"; }

    // The worker's protocol; the step runs after the first check, before the fix.
    Outcome runProtocol(const QString &mode, Logger *logger, const std::function<void()> &betweenCheckAndFix = {})
    {
        ConfigSetting record;
        record.setRequiredValue(mode);
        FirefoxProxy proxy(&record, logger, nullptr, nullptr, nullptr, m_dir.filePath("working.tmp"));
        Outcome outcome;
        outcome.first = proxy.check();
        if (betweenCheckAndFix)
            betweenCheckAndFix();
        if (!outcome.first && proxy.canFix()) {
            proxy.fix();
            outcome.fixed = true;
            outcome.second = proxy.check();
        }
        return outcome;
    }

    // A copy of sleep at .../firefox/firefox: its /proc entry names that path
    // (a link would name its target, a script its interpreter).
    QString standInFirefox()
    {
        const QString sleep = QStandardPaths::findExecutable("sleep");
        const QString path = m_dir.filePath("bin/firefox/firefox");
        if (sleep.isEmpty() || !(QFile::exists(path) || (QDir().mkpath(QFileInfo(path).path()) && QFile::copy(sleep, path))))
            return QString();
        // Another user must reach and run it too.
        for (const QString &entry : {m_dir.path(), m_dir.filePath("bin"), m_dir.filePath("bin/firefox"), path})
            ::chmod(QFile::encodeName(entry).constData(), 0755);
        return path;
    }

    static bool runsStandIn(qint64 pid, const QString &path)
    {
        return QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)) == path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    // Every case: the profile list, each profile's prefs.js before and after,
    // and what the worker's protocol saw. The prefs of profile "a" and "b" are
    // given in order; an absent profiles.ini is a null text.
    void protocol_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArrayList>("before");
        QTest::addColumn<bool>("first");
        QTest::addColumn<QByteArrayList>("after");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("logLine");

        const QByteArray one = "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=a\n";
        QTest::newRow("no profiles.ini") << "1" << QByteArray() << QByteArrayList() << true << QByteArrayList() << true
                                         << "Firefox proxy settings are correct.";
        QTest::newRow("no profile section: earlier Path= ignored")
            << "1" << QByteArray("[General]\nPath=a\n") << QByteArrayList{typeLine(1)} << true
            << QByteArrayList{typeLine(1)} << true << "Firefox proxy settings are correct.";
        QTest::newRow("mode 1, type 1 replaced in place")
            << "1" << one << QByteArrayList{OtherPref + typeLine(1) + LastPref} << false
            << QByteArrayList{OtherPref + typeLine(2) + LastPref} << true << "Found proxy type line.  Setting to 2";
        QTest::newRow("mode 1, line appended")
            << "1" << one << QByteArrayList{OtherPref + LastPref} << false
            << QByteArrayList{OtherPref + LastPref + typeLine(2)} << true << "No proxy type line found.  Appending one..";
        QTest::newRow("mode 1, already 2") << "1" << one << QByteArrayList{OtherPref + typeLine(2)} << true
                                           << QByteArrayList{OtherPref + typeLine(2)} << true << "Found proxy type : 2";
        QTest::newRow("mode 0, type 0 removed") << "0" << one << QByteArrayList{OtherPref + typeLine(0) + LastPref}
                                                << false << QByteArrayList{OtherPref + LastPref} << true
                                                << "Set 'a' to type -1.";
        QTest::newRow("mode 3, nothing to remove") << "3" << one << QByteArrayList{OtherPref} << true
                                                   << QByteArrayList{OtherPref} << true
                                                   << "Firefox proxy settings are correct.";
        QTest::newRow("mode 2, comment and line both removed")
            << "2" << one << QByteArrayList{"// network.proxy.type was 4\n" + OtherPref + typeLine(4)} << false
            << QByteArrayList{OtherPref} << true << "Found : // network.proxy.type was 4";
        QTest::newRow("mode 1, a comment is the line read")
            << "1" << one << QByteArrayList{"// network.proxy.type set by hand to 2, once\n" + typeLine(1)} << true
            << QByteArrayList{"// network.proxy.type set by hand to 2, once\n" + typeLine(1)} << true
            << "Found proxy type : 2";
        QTest::newRow("mode 1, both mentions replaced")
            << "1" << one << QByteArrayList{"// network.proxy.type 5\n" + typeLine(1)} << false
            << QByteArrayList{typeLine(2) + typeLine(2)} << true << "Found proxy type : 5";
        QTest::newRow("digits at the line's start cannot be parsed")
            << "0" << one << QByteArrayList{"4 network.proxy.type\n"} << false << QByteArrayList{QByteArray()} << true
            << "Found the proxy type line in %prefs, but we couldn't parse it!";
        QTest::newRow("too many digits") << "1" << one << QByteArrayList{"network.proxy.type 99999999999\n"} << false
                                         << QByteArrayList{typeLine(2)} << true
                                         << "Unable to convert '99999999999' to an integer!";
        QTest::newRow("absolute path still joined to the base")
            << "1" << QByteArray("[Profile0]\nPath=%abs\n") << QByteArrayList() << false << QByteArrayList() << false
            << "Unable to open source file %base/%abs/prefs.js.";
        QTest::newRow("Path=../.. leaves the Firefox folder: left alone")
            << "1" << QByteArray("[Profile0]\nPath=../../elsewhere\n") << QByteArrayList() << true
            << QByteArrayList() << true
            << "Profile 'Profile0' at '../../elsewhere' lies outside of %base; it is left alone.";
        QTest::newRow("mode 5 cannot be satisfied")
            << "5" << one << QByteArrayList{typeLine(2)} << false << QByteArrayList{typeLine(2)} << false
            << "Unknown proxy setting of 5!!";
        QTest::newRow("mode x is not a number")
            << "x" << one << QByteArrayList{typeLine(1)} << false << QByteArrayList{typeLine(1)} << false
            << "Unable to convert 'x' to an integer!";
        // The section state is never reset: a later section's Path= counts too.
        QTest::newRow("two profiles, one wrong: both rewritten, CRLF lines")
            << "1" << QByteArray("[Profile0]\r\nPath=a\r\n[General]\r\nPath=b\r\n")
            << QByteArrayList{typeLine(2), OtherPref + typeLine(0)} << false
            << QByteArrayList{typeLine(2), OtherPref + typeLine(2)} << true << "Set 'b' to type 2.";
    }

    void protocol()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, ini);
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArrayList, after);
        QFETCH(QString, logLine);

        const QString home = newHome();
        const QString base = profileDir(home);
        // A profile written with an absolute path, whose prefs.js exists there.
        const QString absolute = home + "/elsewhere";
        QVERIFY(writePrivateFile(absolute + "/prefs.js", typeLine(1)));
        if (!ini.isNull())
            QVERIFY(writePrivateFile(base + "/profiles.ini",
                                     QByteArray(ini).replace("%abs", QFile::encodeName(absolute))));
        const QStringList names{"a", "b"};
        for (int i = 0; i < before.size(); ++i)
            QVERIFY(writePrivateFile(base + "/" + names[i] + "/prefs.js", before[i]));

        Logger logger(m_dir.filePath("firefox.log"));
        const Outcome outcome = runProtocol(mode, &logger);
        QTEST(outcome.first, "first");
        QCOMPARE(outcome.fixed, !outcome.first);
        if (outcome.fixed)
            QTEST(outcome.second, "second");

        // A rewritten file stays as private as the browser made it.
        for (int i = 0; i < after.size(); ++i) {
            const QString prefs = base + "/" + names[i] + "/prefs.js";
            QCOMPARE(readFile(prefs), after[i]);
            QCOMPARE(modeOf(prefs), mode_t(0600));
        }
        QCOMPARE(readFile(absolute + "/prefs.js"), typeLine(1));
        QVERIFY(!QFile::exists(m_dir.filePath("working.tmp")));
        const QStringList log = logger.getLines();
        logLine.replace("%prefs", base + "/a/prefs.js").replace("%base", base).replace("%abs", absolute);
        QVERIFY2(log.contains(logLine), qPrintable(log.join('\n')));
        if (!outcome.fixed || mode == "x")
            QVERIFY(!log.contains("Searching for Firefox processes...."));
    }

    // The working file's name lies in a shared directory: a link placed there
    // is replaced, never written through.
    void workingFileLinkNotFollowed()
    {
        const QString home = newHome();
        QVERIFY(writePrivateFile(profileDir(home) + "/profiles.ini", "[Profile0]\nPath=a\n"));
        QVERIFY(writePrivateFile(profileDir(home) + "/a/prefs.js", typeLine(1)));
        const QString precious = m_dir.filePath("precious");
        QVERIFY(writePrivateFile(precious, "keep me"));
        QVERIFY(QFile::link(precious, m_dir.filePath("working.tmp")));

        Logger logger(m_dir.filePath("link.log"));
        const Outcome outcome = runProtocol("1", &logger);
        QVERIFY(outcome.fixed && outcome.second);
        QCOMPARE(readFile(precious), QByteArray("keep me"));
        QCOMPARE(readFile(profileDir(home) + "/a/prefs.js"), typeLine(2));
    }

    // Run as root with the user's home, a link the user placed at any step,
    // a folder or the file, before the list is read or after the check, must
    // not make the program read or replace another file: the link is refused
    // and the setting fails, and the file it leads to keeps its content and
    // its mode.
    void userLinksNotFollowed_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<bool>("afterCheck");
        QTest::newRow("~/.mozilla") << ".mozilla" << false;
        QTest::newRow("~/.mozilla/firefox") << ".mozilla/firefox" << false;
        QTest::newRow("profile folder") << ".mozilla/firefox/a" << false;
        QTest::newRow("prefs.js") << ".mozilla/firefox/a/prefs.js" << false;
        QTest::newRow("profile folder swapped after the check") << ".mozilla/firefox/a" << true;
        QTest::newRow("~/.mozilla swapped after the check") << ".mozilla" << true;
    }

    void userLinksNotFollowed()
    {
        QFETCH(QString, linked);
        QFETCH(bool, afterCheck);
        const QString home = newHome();
        // The same tree twice: the user's, and one only root may change,
        // where the link leads.
        const QString victim = home + "/root-only";
        const QString victimPrefs = victim + "/.mozilla/firefox/a/prefs.js";
        const QByteArray victimText = "root:secret\n" + typeLine(1);
        for (const QString &top : {home, victim}) {
            QVERIFY(writePrivateFile(top + "/.mozilla/firefox/profiles.ini", "[Profile0]\nPath=a\n"));
            QVERIFY(writePrivateFile(top + "/.mozilla/firefox/a/prefs.js", victimText));
        }
        const QString link = home + "/" + linked;
        bool placed = false;
        const std::function<void()> placeLink = [&] {
            placed = ::rename(QFile::encodeName(link).constData(), QFile::encodeName(link + "-moved").constData()) == 0
                     && QFile::link(victim + "/" + linked, link);
        };
        if (!afterCheck)
            placeLink();

        Logger logger(m_dir.filePath("links.log"));
        const Outcome outcome = runProtocol("1", &logger, afterCheck ? placeLink : nullptr);
        QVERIFY(placed);
        QVERIFY(!outcome.first);
        QVERIFY(outcome.fixed && !outcome.second);
        QCOMPARE(readFile(victimPrefs), victimText);
        QCOMPARE(modeOf(victimPrefs), mode_t(0600));
        QVERIFY(QFileInfo(link).isSymLink());
        const QStringList log = logger.getLines();
        QVERIFY2(log.contains("'" + link + "' is a link; it is not followed."), qPrintable(log.join('\n')));
        for (const QString &line : log)
            QVERIFY2(!line.contains("root:secret"), qPrintable(line));
    }

    // With the home on another file system the working file cannot be renamed
    // over prefs.js: the new content arrives through a file beside it.
    void copiedAcrossFileSystems()
    {
        const QString home = newHome();
        if (::mount("tmpfs", QFile::encodeName(home).constData(), "tmpfs", 0, "mode=0755") != 0)
            QSKIP("cannot mount a file system for the home here");
        QVERIFY(deviceOf(home) != deviceOf(m_dir.path()));
        const QString profile = profileDir(home) + "/a";
        QVERIFY(writePrivateFile(profileDir(home) + "/profiles.ini", "[Profile0]\nPath=a\n"));
        QVERIFY(writePrivateFile(profile + "/prefs.js", OtherPref + typeLine(1)));

        Logger logger(m_dir.filePath("copy.log"));
        const Outcome outcome = runProtocol("1", &logger);
        const QByteArray prefs = readFile(profile + "/prefs.js");
        const QStringList entries = QDir(profile).entryList(QDir::Files | QDir::Hidden);
        const bool unmounted = ::umount2(QFile::encodeName(home).constData(), MNT_DETACH) == 0;

        QVERIFY(outcome.fixed && outcome.second);
        QCOMPARE(prefs, OtherPref + typeLine(2));
        QCOMPARE(entries, QStringList{"prefs.js"});
        QVERIFY(!QFile::exists(m_dir.filePath("working.tmp")));
        QVERIFY(!logger.getLines().contains("Unable to rename the temporary file to the original file name!"));
        QVERIFY(unmounted);
    }

    // The fix ends the user's own browsers and leaves another user's alone.
    void fixEndsOnlyOwnFirefox()
    {
        const QString firefox = standInFirefox();
        QVERIFY(!firefox.isEmpty());
        QProcess own;
        own.start(firefox, {"300"});
        QVERIFY(own.waitForStarted());
        QProcess other;
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", firefox, "300"});
        QVERIFY(other.waitForStarted());
        const qint64 ownPid = own.processId();
        const qint64 otherPid = other.processId();
        QVERIFY(QTest::qWaitFor([&] { return runsStandIn(ownPid, firefox); }, 5000));
        if (!QTest::qWaitFor([&] { return runsStandIn(otherPid, firefox); }, 5000)) {
            own.kill();
            other.kill();
            QSKIP("cannot start a process as another user here");
        }

        const QString home = newHome();
        QVERIFY(writePrivateFile(profileDir(home) + "/profiles.ini", "[Profile0]\nPath=a\n"));
        QVERIFY(writePrivateFile(profileDir(home) + "/a/prefs.js", typeLine(0)));
        Logger logger(m_dir.filePath("kill.log"));
        const Outcome outcome = runProtocol("1", &logger);

        QVERIFY(own.waitForFinished(5000));
        QCOMPARE(own.exitStatus(), QProcess::CrashExit);
        const bool otherSurvived = runsStandIn(otherPid, firefox);
        other.kill();
        other.waitForFinished(5000);

        QVERIFY(otherSurvived);
        QVERIFY(outcome.fixed && outcome.second);
        // A browser that is slow to go may be found, and killed, twice.
        QStringList kills = logger.getLines().filter("Killing PID ");
        kills.removeDuplicates();
        QCOMPARE(kills, QStringList{"Killing PID " + QString::number(ownPid)});
    }
};

QTEST_GUILESS_MAIN(TestFirefoxProxy)
#include "tst_firefoxproxy.moc"
