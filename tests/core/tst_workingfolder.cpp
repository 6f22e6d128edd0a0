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

#include <sys/stat.h>
#include <unistd.h>

class TestWorkingFolder : public QObject
{
    Q_OBJECT

private slots:
    void privateAndRemovedWithItsFiles()
    {
        QString path;
        {
            WorkingFolder folder;
            path = folder.path();
            QVERIFY(!path.isEmpty());
            struct stat info;
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_mode & 07777, mode_t(0700));
            QCOMPARE(info.st_uid, ::geteuid());
            QCOMPARE(QFileInfo(folder.filePath("gconf.config")).path(), path);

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
        if (qEnvironmentVariableIsSet("BH_PRINT_RUN_FOLDER")) {
            QFile out;
            QVERIFY(out.open(stdout, QIODevice::WriteOnly));
            out.write("folder=" + QFile::encodeName(WorkingFolder::forRun().path()) + '\n');
            out.flush();
            // An exit that skips the destructors removes the folder itself.
            if (qEnvironmentVariableIsSet("BH_EXIT_AT_ONCE")) {
                WorkingFolder::removeForRun();
                ::_exit(0);
            }
            return;
        }
        QCOMPARE(WorkingFolder::forRun().path(), WorkingFolder::forRun().path());
        QStringList folders;
        for (int i = 0; i < 2; ++i) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("BH_PRINT_RUN_FOLDER", "1");
            if (i == 1)
                environment.insert("BH_EXIT_AT_ONCE", "1");
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {"oneFolderPerRun", "-silent"});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
            QString folder;
            for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
                if (line.startsWith("folder="))
                    folder = QFile::decodeName(line.mid(7));
            QVERIFY(!folder.isEmpty());
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
            folders << folder;
        }
        QVERIFY(folders[0] != folders[1]);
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
            std::atomic<bool> go{false};
            std::thread worker([&] {
                while (!go.load()) {
                }
                for (int i = Files - 1; i >= 0; --i)
                    QFile::remove(folder.filePath(QStringLiteral("script%1").arg(i)));
                QFile late(folder.filePath(QStringLiteral("late")));
                (void)late.open(QIODevice::WriteOnly);
            });
            QFile out;
            QVERIFY(out.open(stdout, QIODevice::WriteOnly));
            out.write("folder=" + QFile::encodeName(folder.path()) + '\n');
            out.flush();
            go = true;
            WorkingFolder::removeForRun();
            worker.join();
            ::_exit(0);
        }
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
            const QString folder = QFile::decodeName(output.mid(at + 7, output.indexOf('\n', at) - at - 7));
            const bool left = QFileInfo::exists(folder);
            if (left)
                QDir(folder).removeRecursively();
            QVERIFY2(!left, qPrintable(QStringLiteral("run %1 left %2").arg(run).arg(folder)));
        }
    }
};

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
