// Files under the home reached folder by folder: what stands in the way of a
// walk (links, another user's folder, ".."), the mode and owner a replaced
// file keeps, a folder swapped for a link while it is held, and the files that
// are never read or appended to. Real files in a temporary home; the tests
// run as root, so owners are set with chown.

#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "support/TemporaryHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Neither number is root's 0, and the two differ from each other. chown takes bare numbers, so no
// account with them has to exist. 65534 is also written out in a log line of walk_data, so the two
// change together.
constexpr uid_t UserId = 1000;
constexpr uid_t OtherUserId = 65534;

// lstat reports a link itself and not what it points to, so replace() can tell a real file from a
// link left at the name.
struct stat statusOf(const QString &path)
{
    // Zeroed because the result of lstat is not checked: a missing path then reads as mode 0,
    // which none of the tests expects, so the comparison of modes fails.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Changes a link and not its target, and sets the group to the same number as the user.
// createdFolderIsPrivate relies on that when it expects group 1000. Without the right to change
// owners it returns false, and the QVERIFY around it fails.
bool chownTo(const QString &path, uid_t uid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

} // namespace

// QTest keeps the values of a data table as QVariant, so both enums must be declared as metatypes,
// at global scope and before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(HomeFolder::Failure)
Q_DECLARE_METATYPE(HomeFolder::Write)

class TestHomeFolder : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and lies apart from the home, so log files do not turn up
    // in the listings of the home and of the outside folder.
    QTemporaryDir m_logs;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_outside;
    std::unique_ptr<Logger> m_logger;
    // Counts the calls of init, which gives each row of each table a log file of its own.
    int m_case = 0;

    // Without a name this is the home itself. It needs m_home, which exists between init and
    // cleanup.
    QString home(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_home->path() : m_home->filePath(name);
    }
    QString outside(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_outside->path() : m_outside->filePath(name);
    }
    // Starts a new walk from the home with each call and hands over this case's logger, so that
    // logged() finds what a refusal wrote.
    HomeFolder homeFolder() const { return HomeFolder::home(m_logger.get()); }
    // Compares whole lines and not parts of them, so the expected text must match to the last full
    // stop.
    bool logged(const QString &line) const { return m_logger->getLines().contains(line); }

private slots:
    // Runs before each test function and again before each row of its table, so a row starts with
    // an empty home and an empty log.
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_outside->isValid() && m_logs.isValid());
        m_logger = std::make_unique<Logger>(m_logs.filePath(QStringLiteral("case%1.log").arg(++m_case)));
        // The outside folder has a "b" so that a followed link would work: with home "a" linked to
        // outside, "a/b" would be a real folder and the write would succeed there.
        QVERIFY(QDir().mkpath(outside("b")));
        // The home is a user's; the walks below start from it.
        QVERIFY(chownTo(home(), UserId));
    }

    void cleanup()
    {
        // Runs after each row, also after a failed one. Afterwards the three pointers are null
        // until the next init.
        m_logger.reset();
        m_outside.reset();
        m_home.reset();
    }

    // The walk to "a/b" (made when missing), with what stands on the way.
    void walk_data()
    {
        // A keyword that walk() turns into files and links. The table is filled before init has
        // run for its first row, so home() and outside() cannot be used here.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<HomeFolder::Failure>("failure");
        // "%home" stands for the temporary path, which is not known yet. An empty text means that
        // the log is not looked at, not that it must stay empty.
        QTest::addColumn<QString>("logLine");

        using F = HomeFolder::Failure;
        // Folder "a" belongs to the home's owner and "b" to root; both owners are accepted on the
        // way.
        QTest::newRow("user's and root's folders") << "root-b" << "a/b" << F::None << "";
        QTest::newRow("link at the first folder") << "link-a" << "a/b" << F::Refused << "'%home/a' is a link; it is not followed.";
        QTest::newRow("link at the last folder") << "link-b" << "a/b" << F::Refused
                                                 << "'%home/a/b' is a link; it is not followed.";
        // The target lies inside the home and is still refused: being a link is what counts, not
        // where it leads.
        QTest::newRow("link to a folder of the home") << "inner-link-b" << "a/b" << F::Refused
                                                      << "'%home/a/b' is a link; it is not followed.";
        // The target does not exist. The walk must report the link and not take the name for a
        // missing folder to be made.
        QTest::newRow("dangling link") << "dangling-a" << "a/b" << F::Refused << "'%home/a' is a link; it is not followed.";
        QTest::newRow("another user's folder") << "other-a" << "a/b" << F::Refused
                                               << "'%home/a' belongs to user 65534, who is neither the home's owner "
                                                  "nor root; it is not used.";
        QTest::newRow("a file on the way") << "file-a" << "a/b" << F::Other << "";
        // From the home this path goes into "a", back to the home and then to "x" beside it. The
        // log line names "a/..", so the walk stops at the first "..", which by itself would still
        // have ended in the home.
        QTest::newRow("out through ..") << "" << "a/../../x" << F::Refused
                                        << "'%home/a/..' leads out of its folder; it is not followed.";
    }

    void walk()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, relativePath);
        QFETCH(HomeFolder::Failure, failure);
        QFETCH(QString, logLine);

        // mkpath runs as root and makes both folders root's; handing over "a" alone leaves one
        // folder of each owner on the way.
        if (obstacle == "root-b") {
            QVERIFY(QDir().mkpath(home("a/b")));
            QVERIFY(chownTo(home("a"), UserId));
        }
        if (obstacle == "link-a" || obstacle == "dangling-a")
            QVERIFY(QFile::link(obstacle == "link-a" ? outside() : outside("gone"), home("a")));
        // Folder "c" is made in both cases but is the link's target in "inner-link-b" alone.
        if (obstacle == "link-b" || obstacle == "inner-link-b") {
            QVERIFY(QDir().mkpath(home("a")) && QDir().mkpath(home("c")));
            QVERIFY(QFile::link(obstacle == "link-b" ? outside("b") : home("c"), home("a/b")));
        }
        if (obstacle == "other-a")
            QVERIFY(QDir().mkpath(home("a/b")) && chownTo(home("a"), OtherUserId));
        if (obstacle == "file-a")
            QVERIFY(writeFile(home("a"), "file"));

        // Missing::Create is asked for in every row, so a refusal also shows that nothing was made
        // in place of the obstacle.
        const HomeFolder folder = homeFolder().folder(relativePath, HomeFolder::Missing::Create);
        // A folder is open exactly when its failure is None.
        QCOMPARE(folder.isOpen(), failure == HomeFolder::Failure::None);
        QCOMPARE(folder.failure(), failure);
        if (folder.isOpen())
            QCOMPARE(folder.replace("f", "in b", 0600), HomeFolder::Write::Done);
        if (!logLine.isEmpty())
            QVERIFY2(logged(logLine.replace("%home", home())), qPrintable(m_logger->getLines().join('\n')));
        // Nothing was made or written outside the home.
        QCOMPARE(QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"b"});
        // Had "link-a" or "link-b" been followed, "f" would lie here.
        QCOMPARE(QDir(outside("b")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // exists() follows links, so for "inner-link-b" this also notices a file that was written
        // to "c" through the link.
        QCOMPARE(QFileInfo::exists(home("a/b/f")), folder.isOpen());
    }

    // A missing folder is made for the home's owner alone, also by root; an
    // existing one keeps its mode and its owner.
    void createdFolderIsPrivate()
    {
        QVERIFY(QDir().mkdir(home("kept")));
        // chmod sets the mode exactly, whatever the umask took away at mkdir.
        QVERIFY(::chmod(QFile::encodeName(home("kept")).constData(), 0755) == 0);
        // Two levels are missing, so the one in the middle is checked as well as the last. "kept"
        // stays root's although the home belongs to user 1000.
        QVERIFY(homeFolder().folder("kept/new/newer", HomeFolder::Missing::Create).isOpen());
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky.
        QCOMPARE(statusOf(home("kept")).st_mode & 07777, mode_t(0755));
        QCOMPARE(statusOf(home("kept")).st_uid, ::geteuid());
        for (const char *made : {"kept/new", "kept/new/newer"}) {
            QCOMPARE(statusOf(home(made)).st_mode & 07777, mode_t(0700));
            QCOMPARE(statusOf(home(made)).st_uid, UserId);
            QCOMPARE(statusOf(home(made)).st_gid, gid_t(UserId));
        }
        // Without Missing::Create the walk reports the missing folder and leaves the disk as it
        // was.
        QCOMPARE(homeFolder().folder("missing").failure(), HomeFolder::Failure::Missing);
        QVERIFY(!QFileInfo::exists(home("missing")));
    }

    // What lies at the name before, the mode asked for, and the file that is
    // there afterwards. A replaced file never becomes more open.
    void replace_data()
    {
        // One of "file", "root-file", "link", "hard-link" and "folder", or empty for no file.
        // beforeMode is not applied to the two kinds of link.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("beforeMode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner");
        QTest::addColumn<HomeFolder::Write>("result");
        QTest::addColumn<int>("afterMode");
        QTest::addColumn<uint>("afterOwner");

        using W = HomeFolder::Write;
        using O = HomeFolder::Owner;
        // The owner 0 here and below is root, who runs the tests.
        QTest::newRow("nothing") << "" << 0 << 0644 << int(O::Program) << W::Done << 0644 << 0u;
        // The new mode is what the old file and the request both allow: 0600 and 0644 give 0600.
        // The next rows follow the same rule: 0640 and 0644 give 0640, 0666 and 0600 give 0600.
        QTest::newRow("owner-only file stays owner-only") << "file" << 0600 << 0644 << int(O::Kept) << W::Done << 0600
                                                          << uint(UserId);
        QTest::newRow("group-readable file") << "file" << 0640 << 0644 << int(O::Program) << W::Done << 0640 << 0u;
        QTest::newRow("wider file narrowed to the mode") << "file" << 0666 << 0600 << int(O::Kept) << W::Done << 0600
                                                         << uint(UserId);
        // The link and its target both belong to root, so the kept owner is 0.
        QTest::newRow("link replaced, not followed") << "link" << 0644 << 0600 << int(O::Kept) << W::Done << 0600 << 0u;
        // A folder is not replaced, and its mode and owner stay as they were.
        QTest::newRow("folder at the name") << "folder" << 0755 << 0644 << int(O::Program) << W::NotCreated << 0755 << 0u;
        QTest::newRow("new file for the home's owner") << "" << 0 << 0600 << int(O::Home) << W::Done << 0600
                                                      << uint(UserId);
        QTest::newRow("root's file replaced for the home's owner") << "root-file" << 0644 << 0644 << int(O::Home)
                                                                   << W::Done << 0644 << uint(UserId);
        QTest::newRow("link replaced for the home's owner") << "link" << 0644 << 0644 << int(O::Home) << W::Done
                                                           << 0644 << uint(UserId);
        QTest::newRow("hard link replaced for the home's owner") << "hard-link" << 0644 << 0644 << int(O::Home)
                                                                << W::Done << 0644 << uint(UserId);
    }

    void replace()
    {
        QFETCH(QString, before);
        QFETCH(int, beforeMode);
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(HomeFolder::Write, result);
        QFETCH(int, afterMode);
        QFETCH(uint, afterOwner);

        // A file of root's outside the home that the link rows point at. It is made in every row
        // and must come out unchanged in content, mode and owner.
        const QString target = outside("root-only");
        QVERIFY(writeFile(target, "root's own\n"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        const QString name = home("prefs.js");
        if (before == "file")
            QVERIFY(writeFile(name, "old\n") && chownTo(name, UserId));
        if (before == "root-file")
            QVERIFY(writeFile(name, "old\n"));
        if (before == "link")
            QVERIFY(QFile::link(target, name));
        if (before == "hard-link")
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
        if (before == "folder")
            QVERIFY(QDir().mkdir(name));
        // chmod follows a symbolic link, and a hard link shares its mode with the target, so
        // setting the mode in those rows would change the target that is checked below.
        if (before != "link" && before != "hard-link" && !before.isEmpty())
            QVERIFY(::chmod(QFile::encodeName(name).constData(), mode_t(beforeMode)) == 0);

        QCOMPARE(homeFolder().replace("prefs.js", "new\n", mode_t(mode), HomeFolder::Owner(owner)), result);

        const struct stat status = statusOf(name);
        QCOMPARE(status.st_mode & 07777, mode_t(afterMode));
        QCOMPARE(status.st_uid, uid_t(afterOwner));
        if (result == HomeFolder::Write::Done) {
            QCOMPARE(readFile(name), QByteArray("new\n"));
            // In the "hard-link" row the name starts with a count of 2. A count of 1 shows that a
            // new file took the name and that the shared one was not written in place.
            QCOMPARE(status.st_nlink, nlink_t(1));
        }
        QCOMPARE(readFile(target), QByteArray("root's own\n"));
        QCOMPARE(statusOf(target).st_mode & 07777, mode_t(0644));
        QCOMPARE(statusOf(target).st_uid, ::geteuid());
        // No new file is left beside the name.
        QCOMPARE(QDir(home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"prefs.js"});
    }

    // The folder is held from the first look to the last write: swapped for a
    // link in between, the write still lands in the folder that was opened.
    void heldFolderSwappedForLink()
    {
        QVERIFY(QDir().mkpath(home("profile")));
        QVERIFY(writeFile(home("profile/prefs.js"), "old\n"));
        const HomeFolder profile = homeFolder().folder("profile");
        QFile read;
        // Opens the old file while the name still leads to the real folder, as a caller does that
        // reads first and writes later.
        QVERIFY(profile.openForReading("prefs.js", read));

        // A rename keeps the folder itself and changes just its name, so the open "profile" object
        // now stands for "moved".
        QVERIFY(QDir().rename(home("profile"), home("moved")));
        // The old name now leads outside. A write that looked the path up again would land in
        // outside "b".
        QVERIFY(QFile::link(outside("b"), home("profile")));
        QCOMPARE(profile.replace("prefs.js", "new\n", 0644), HomeFolder::Write::Done);

        QCOMPARE(readFile(home("moved/prefs.js")), QByteArray("new\n"));
        QCOMPARE(filesBelow(outside()), QStringList());
        // Walked afresh, the link is refused.
        QCOMPARE(homeFolder().folder("profile").failure(), HomeFolder::Failure::Refused);
    }

    // Only a regular file of the folder with a single link is read or
    // appended to; nothing here blocks.
    void readAndAppend_data()
    {
        QTest::addColumn<QString>("kind");
        // Kept apart from "appended" because a hard link may be read but not written to.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<HomeFolder::Write>("appended");
        QTest::addColumn<QString>("logLine");

        using W = HomeFolder::Write;
        QTest::newRow("regular file") << "file" << true << W::Done << "";
        QTest::newRow("link") << "link" << false << W::NotCreated << "'%home/ca.pem' is a link; it is not followed.";
        QTest::newRow("hard link") << "hard" << true << W::NotCreated << "'%home/ca.pem' has other links; it is not written to.";
        // A plain open of a pipe for reading waits until a writer comes, so a blocking open would
        // hang the test here.
        QTest::newRow("pipe") << "fifo" << false << W::NotCreated << "";
        QTest::newRow("folder") << "folder" << false << W::NotCreated << "";
        // Appending does not make a missing file.
        QTest::newRow("missing") << "" << false << W::NotCreated << "";
    }

    void readAndAppend()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readable);
        QFETCH(HomeFolder::Write, appended);
        QFETCH(QString, logLine);

        const QString target = outside("root-only");
        QVERIFY(writeFile(target, "root's own\n"));
        const QString name = home("ca.pem");
        if (kind == "file" || kind == "hard")
            QVERIFY(writeFile(name, "first\n"));
        // Both names lie in the home, so the count of links decides, not where the other name is.
        if (kind == "hard")
            QVERIFY(::link(QFile::encodeName(name).constData(), QFile::encodeName(home("second")).constData()) == 0);
        if (kind == "link")
            QVERIFY(QFile::link(target, name));
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
        if (kind == "folder")
            QVERIFY(QDir().mkdir(name));

        QFile file;
        QCOMPARE(homeFolder().openForReading("ca.pem", file), readable);
        if (readable)
            QCOMPARE(file.readAll(), QByteArray("first\n"));
        // The file opened for reading is still open here; a regular file must take the appended
        // line all the same.
        QCOMPARE(homeFolder().append("ca.pem", "second\n"), appended);
        if (appended == HomeFolder::Write::Done)
            QCOMPARE(readFile(name), QByteArray("first\nsecond\n"));
        QCOMPARE(readFile(target), QByteArray("root's own\n"));
        if (!logLine.isEmpty())
            QVERIFY2(logged(logLine.replace("%home", home())), qPrintable(m_logger->getLines().join('\n')));
    }

    void withoutHome()
    {
        // Done after init, which has already built a home for this case, so that homeFolder()
        // finds no HOME to start from.
        qunsetenv("HOME");
        const HomeFolder none = homeFolder();
        QVERIFY(!none.isOpen());
        // Missing::Create makes nothing when the folder it starts from is not open; the result is
        // Missing, and the write below reports NotCreated without a crash.
        QCOMPARE(none.folder(".certificates", HomeFolder::Missing::Create).failure(), HomeFolder::Failure::Missing);
        QCOMPARE(none.replace("f", "x", 0600), HomeFolder::Write::NotCreated);
    }
};

// The tests need no window, so this main starts a QCoreApplication. The moc file is included below
// it because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestHomeFolder)
#include "tst_homefolder.moc"
