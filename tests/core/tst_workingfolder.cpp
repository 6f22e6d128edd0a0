// The run's private folder: made afresh for the owner alone, and gone with
// everything in it when the run ends.

#include "core/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable file and an empty one both come back as an empty array, so callers that need the
// content check for emptiness.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This process's start time as the kernel counts it (/proc/self/stat, field 22).
QString ownStartTime()
{
    // The second field is the command name in parentheses, which may itself hold spaces or a
    // closing parenthesis. Splitting the whole line at spaces could therefore miscount, so the
    // count starts behind the last ')'.
    const QByteArray stat = readAll(QStringLiteral("/proc/self/stat"));
    // Skipping ") " makes field 3 the first piece, so field 22 sits at index 19. If the file could
    // not be read, value() finds no such index and gives an empty string.
    return QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(22 - 3));
}

} // namespace

// The cases about a process's end start this same executable again, naming one test function and
// setting an environment variable that switches it to the child's part. The child prints its
// folder as a "folder=" line, and the parent looks at the disk once the child has ended.
class TestWorkingFolder : public QObject
{
    Q_OBJECT

private slots:
    void privateAndRemovedWithItsFiles()
    {
        // Declared outside the block, since the path is needed after the folder object has been
        // destroyed.
        QString path;
        {
            WorkingFolder folder;
            path = folder.path();
            QVERIFY(!path.isEmpty());
            struct stat info;
            // lstat does not follow a link, so a link to a folder at this path would fail the
            // S_ISDIR test.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            // The mask takes in the set-id and sticky bits as well as the permissions, so the mode
            // must be exactly 0700.
            QCOMPARE(info.st_mode & 07777, mode_t(0700));
            QCOMPARE(info.st_uid, ::geteuid());
            QCOMPARE(QFileInfo(folder.filePath("gconf.config")).path(), path);

            // A file left inside means that removing the empty folder would not be enough. The
            // file object is declared after the folder and so is closed before the folder's
            // destructor runs.
            QFile file(folder.filePath("left.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // Two runs never share a folder, and a run's folder is gone once the
    // process has ended, normally or at once.
    void oneFolderPerRun()
    {
        // The child's part. The parent sets the variable in the child's environment and not in its
        // own, so it goes past this block.
        if (qEnvironmentVariableIsSet("BH_PRINT_RUN_FOLDER")) {
            QFile out;
            QVERIFY(out.open(stdout, QIODevice::WriteOnly));
            out.write("folder=" + QFile::encodeName(WorkingFolder::forRun().path()) + '\n');
            // _exit writes out no buffers, so without this flush the second child's line could be
            // lost.
            out.flush();
            // An exit that skips the destructors removes the folder itself.
            if (qEnvironmentVariableIsSet("BH_EXIT_AT_ONCE")) {
                WorkingFolder::removeForRun();
                ::_exit(0);
            }
            return;
        }
        // Within one process, repeated calls must give one and the same folder.
        QCOMPARE(WorkingFolder::forRun().path(), WorkingFolder::forRun().path());
        QStringList folders;
        // The first child returns from the test and ends normally; the second leaves through
        // _exit.
        for (int i = 0; i < 2; ++i) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("BH_PRINT_RUN_FOLDER", "1");
            if (i == 1)
                environment.insert("BH_EXIT_AT_ONCE", "1");
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {"oneFolderPerRun", "-silent"});
            QVERIFY(child.waitForFinished(30000));
            // A failed check in the child returns before its _exit(0) and is counted in the exit
            // code of the test run, so it shows here.
            QCOMPARE(child.exitCode(), 0);
            QString folder;
            // The test library may print lines of its own, so the prefix picks out the right one;
            // its 7 characters are cut off.
            for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
                if (line.startsWith("folder="))
                    folder = QFile::decodeName(line.mid(7));
            QVERIFY(!folder.isEmpty());
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
            folders << folder;
        }
        // The first folder was already gone when the second child started, so the names must
        // differ without the first one being in the way.
        QVERIFY(folders[0] != folders[1]);
    }

    // name: the entry's name in the temporary folder, with {dead} for a
    // process id that no process can have, {self} and {start} for this
    // process's id and start time; kind: "folder" holds a key and links to
    // a file and a folder elsewhere, "link" is a link to such a folder
    // elsewhere; owner: 0 this user, else that user's id; mode: the folder's.
    void removeDeadRuns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("removed");

        // The rows for another user, open permissions and a link reuse this name and change just
        // the owner, the mode or the kind, so that one difference is what must keep the entry.
        const QString dead = QStringLiteral("brightharbour-run-{dead}-4711-AbCdEf");
        QTest::newRow("a dead run's") << dead << "folder" << 0u << 0700u << true;
        // The process id is in use, but the start time 1 is not this process's, so the run that
        // made the folder is over.
        QTest::newRow("its process id now another's")
            << "brightharbour-run-{self}-1-AbCdEf" << "folder" << 0u << 0700u << true;
        QTest::newRow("a live run's") << "brightharbour-run-{self}-{start}-AbCdEf" << "folder" << 0u << 0700u << false;
        QTest::newRow("another user's") << dead << "folder" << 65534u << 0700u << false;
        QTest::newRow("open to others") << dead << "folder" << 0u << 0755u << false;
        QTest::newRow("a link to a folder") << dead << "link" << 0u << 0700u << false;
        QTest::newRow("a name of something else") << "brightharbour-0" << "folder" << 0u << 0700u << false;
        // With nothing between the two dashes the name does not fit the pattern, and the folder
        // stays although its process id is dead.
        QTest::newRow("no start time") << "brightharbour-run-{dead}--AbCdEf" << "folder" << 0u << 0700u << false;
    }

    // What the lock's holder removes, and that it never follows a link out.
    void removeDeadRuns()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(uint, owner);
        QFETCH(uint, mode);
        QFETCH(bool, removed);
        if (owner != 0 && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");

        // Linux hands out process ids below pid_max, so the limit itself belongs to no process.
        // Trimming takes off the line end, which would otherwise become part of the folder's name.
        const QString noProcess = QString::fromLatin1(readAll(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed());
        // An empty start time would turn the live run's name into the form without one, and that
        // row would then pass for the wrong reason.
        QVERIFY(!noProcess.isEmpty() && !ownStartTime().isEmpty());
        name.replace(QStringLiteral("{dead}"), noProcess)
            .replace(QStringLiteral("{self}"), QString::number(::getpid()))
            .replace(QStringLiteral("{start}"), ownStartTime());

        // The first folder plays the temporary folder that is searched; the second lies outside it
        // and holds what the links point to.
        QTemporaryDir temp;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("folder")));
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("run")));
        // One file for each way out: through the link to a file, through the link to a folder, and
        // through an entry that is itself a link.
        const QStringList kept = {elsewhere.filePath(QStringLiteral("file")),
                                  elsewhere.filePath(QStringLiteral("folder/file")),
                                  elsewhere.filePath(QStringLiteral("run/user.key"))};
        for (const QString &path : kept) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = temp.filePath(name);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("run")), path));
        } else {
            QVERIFY(QDir(temp.path()).mkdir(name));
            QFile key(path + QStringLiteral("/user.key"));
            QVERIFY(key.open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(kept[0], path + QStringLiteral("/file")));
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("folder")), path + QStringLiteral("/folder")));
            // mkdir's mode is narrowed by the umask, so the wanted mode is set outright, after the
            // folder has been filled.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
            if (owner != 0)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        }

        // The result lists bare entry names, not full paths.
        QCOMPARE(WorkingFolder::removeDeadRuns(temp.path()), removed ? QStringList{name} : QStringList());
        // exists() follows links and would call a dangling link missing, so the link itself is
        // asked about too.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        for (const QString &file : kept)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    // The process ends around threads still at work: a script runner removes
    // its files and writes a last one while the folder goes. The folder is
    // gone all the same.
    void removedWhileAWorkerChangesIt()
    {
        if (qEnvironmentVariableIsSet("BH_RACE_RUN_FOLDER")) {
            const WorkingFolder &folder = WorkingFolder::forRun();
            constexpr int Files = 300;
            for (int i = 0; i < Files; ++i) {
                QFile file(folder.filePath(QStringLiteral("script%1").arg(i)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            // The worker spins on this flag, so that it is already running when the removal starts
            // and the two overlap.
            std::atomic<bool> go{false};
            std::thread worker([&] {
                while (!go.load()) {
                }
                for (int i = Files - 1; i >= 0; --i)
                    QFile::remove(folder.filePath(QStringLiteral("script%1").arg(i)));
                // This may succeed or fail, depending on whether the folder still exists; both are
                // fine, so the result is dropped.
                QFile late(folder.filePath(QStringLiteral("late")));
                (void)late.open(QIODevice::WriteOnly);
            });
            QFile out;
            QVERIFY(out.open(stdout, QIODevice::WriteOnly));
            out.write("folder=" + QFile::encodeName(folder.path()) + '\n');
            out.flush();
            go = true;
            WorkingFolder::removeForRun();
            // Without the join, _exit could cut the worker off before its last write, and the case
            // would not be tried.
            worker.join();
            ::_exit(0);
        }
        // The overlap depends on timing, so one good run proves little.
        for (int run = 0; run < 5; ++run) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("BH_RACE_RUN_FOLDER", "1");
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {"removedWhileAWorkerChangesIt", "-silent"});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
            const QByteArray output = child.readAllStandardOutput();
            const qsizetype at = output.indexOf("folder=");
            QVERIFY(at >= 0);
            // For "folder=/tmp/a" with its line end at index 13 and the prefix at 0, the length is
            // 13 - 0 - 7 = 6, which gives "/tmp/a".
            const QString folder = QFile::decodeName(output.mid(at + 7, output.indexOf('\n', at) - at - 7));
            // Noted before the cleanup, because a failing QVERIFY2 returns at once and would leave
            // the folder behind.
            const bool left = QFileInfo::exists(folder);
            if (left)
                QDir(folder).removeRecursively();
            QVERIFY2(!left, qPrintable(QStringLiteral("run %1 left %2").arg(run).arg(folder)));
        }
    }

    // A worker writes its files while the folder goes, some of them behind
    // the point the removal's listing has reached (the listing follows the
    // file system's own order, a hash on most): the first pass misses those,
    // and only a pass after it finds the folder not yet empty and takes them.
    void removedWhileAWorkerAddsFiles()
    {
        constexpr int Files = 4000;
        constexpr int Late = 50;
        if (qEnvironmentVariableIsSet("BH_LATE_FILES_RUN_FOLDER")) {
            const WorkingFolder &folder = WorkingFolder::forRun();
            for (int i = 0; i < Files; ++i) {
                QFile file(folder.filePath(QStringLiteral("early%1").arg(i)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            // The watch is set after the early files are written and before the removal starts, so
            // no deletion goes uncounted for want of a watch.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            const QByteArray watched = QFile::encodeName(folder.path());
            QVERIFY(watch >= 0 && ::inotify_add_watch(watch, watched.constData(), IN_DELETE) >= 0);
            // Halfway through the removal's listing.
            std::thread worker([&] {
                // The buffer is read through inotify_event pointers, so it needs that type's
                // alignment.
                alignas(inotify_event) char events[64 * 1024];
                // The read blocks until events arrive; the late files are held back until 2000 of
                // the 4000 deletions have been counted.
                for (int removed = 0; removed < Files / 2;) {
                    const ssize_t length = ::read(watch, events, sizeof events);
                    if (length <= 0)
                        return;
                    for (ssize_t at = 0; at < length;) {
                        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                        removed += (event->mask & (IN_DELETE | IN_Q_OVERFLOW)) ? 1 : 0;
                        // Records vary in size: a fixed header, then len bytes of padded name.
                        // With a 16-byte header, "early12" and its padding take 16 more, so the
                        // next record starts 32 bytes on.
                        at += ssize_t(sizeof(inotify_event)) + event->len;
                    }
                }
                for (int i = 0; i < Late; ++i) {
                    QFile late(folder.filePath(QStringLiteral("late%1").arg(i)));
                    (void)late.open(QIODevice::WriteOnly);
                }
            });
            QFile out;
            QVERIFY(out.open(stdout, QIODevice::WriteOnly));
            out.write("folder=" + QFile::encodeName(folder.path()) + '\n');
            out.flush();
            WorkingFolder::removeForRun();
            worker.join();
            ::_exit(0);
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BH_LATE_FILES_RUN_FOLDER", "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"removedWhileAWorkerAddsFiles", "-silent"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray output = child.readAllStandardOutput();
        const qsizetype at = output.indexOf("folder=");
        QVERIFY(at >= 0);
        const QString folder = QFile::decodeName(output.mid(at + 7, output.indexOf('\n', at) - at - 7));
        // Listed before the cleanup so that the failure message can name what remained, hidden
        // files included. A missing folder gives an empty list.
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (QFileInfo::exists(folder))
            QDir(folder).removeRecursively();
        QVERIFY2(!QFileInfo::exists(folder) && left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

// The QCoreApplication made here is what applicationFilePath() needs to find the executable for
// the child runs.
QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
