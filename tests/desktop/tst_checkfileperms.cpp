// The file-permission check: the readable test, and the write test that
// creates, reads back and deletes a file without ever opening what already
// sits at the name.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/CheckFilePerms.h"

#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class TestCheckFilePerms : public QObject
{
    Q_OBJECT

private:
    QStringList run(const QString &path, bool readOnly, bool *result, QString *description = nullptr)
    {
        Logger logger(m_dir.filePath("test.log"));
        ConfigSetting record;
        CheckFilePerms check(&record, &logger, nullptr, nullptr, nullptr);
        check.setFile(path, readOnly);
        const QString before = check.description();
        *result = check.check();
        if (description)
            *description = check.description();
        if (*result && description)
            *description = before;
        return logger.getLines().mid(1);
    }

    QTemporaryDir m_dir;

private slots:
    // Only a regular file at the name passes; a link is not followed and a
    // pipe or a device is not waited on: the check answers at once with the
    // usual failure. The profile list sits in the user's home, where the
    // program may run as root.
    void readable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("passes");
        QTest::newRow("present") << "file" << true;
        QTest::newRow("missing") << "" << false;
        QTest::newRow("pipe") << "fifo" << false;
        QTest::newRow("link to a file") << "link" << false;
        QTest::newRow("link to a pipe") << "link-fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("device") << "device" << false;
    }

    void readable()
    {
        QFETCH(QString, kind);
        QFETCH(bool, passes);
        // A home with letters beyond ASCII in its name is found all the same.
        const QTemporaryDir home(m_dir.filePath(QString::fromUtf8("h\u00e9me-XXXXXX")));
        const QString path = home.filePath("profiles.ini");
        const QString target = home.filePath(kind == "link" ? "real.ini" : "pipe");
        const QByteArray name = QFile::encodeName(path);
        if (kind == "file" || kind == "link")
            QVERIFY(writeFile(kind == "file" ? path : target, "[Profile0]\n"));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        if (kind == "link-fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        if (kind.startsWith("link"))
            QVERIFY(QFile::link(target, path));
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        if (kind == "device" && ::mknod(name.constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
            QSKIP("cannot make a device here");

        // A check that waits on a pipe is let go after a while by a writer,
        // so that it fails here instead of hanging the run.
        std::atomic<bool> answered{false};
        std::thread writer([&] {
            for (int waited = 0; waited < 3000 && !answered; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int fd = ::open(QFile::encodeName(kind == "fifo" ? path : target).constData(),
                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
        QElapsedTimer timer;
        timer.start();
        bool ok = !passes;
        QString description;
        const QStringList log = run(path, true, &ok, &description);
        const qint64 elapsed = timer.elapsed();
        answered = true;
        writer.join();

        QCOMPARE(ok, passes);
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        QCOMPARE(log.first(), "Checking settings on " + path + ".");
        if (passes) {
            QCOMPARE(log.last(), "'" + path + "' is readable.");
            QCOMPARE(description, "Checking file " + path + ".");
        } else {
            QCOMPARE(log.last(), "Unable to open " + path + " for read.");
            QCOMPARE(description, "Unable to read " + path + ".");
        }
    }

    // A file of our own at the name is replaced and removed; the test leaves
    // nothing behind and reports the read-back and the end.
    void writableLeavesNothing_data()
    {
        QTest::addColumn<bool>("preexisting");
        QTest::newRow("free name") << false;
        QTest::newRow("own file there") << true;
    }

    void writableLeavesNothing()
    {
        QFETCH(bool, preexisting);
        const QString path = m_dir.filePath("keytool.py");
        if (preexisting) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        bool ok = false;
        const QStringList log = run(path, false, &ok);
        QVERIFY(ok);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(log.count("'" + path + "' is readable."), 2);
    }

    // A symbolic link at the name is removed, never followed.
    void symbolicLinkNotFollowed()
    {
        const QString target = m_dir.filePath("precious.txt");
        const QString path = m_dir.filePath("gconf.config");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        QVERIFY(QFile::link(target, path));
        bool ok = false;
        run(path, false, &ok);
        QVERIFY(ok);
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void missingDirectory()
    {
        const QString path = m_dir.filePath("nowhere/conndump.txt");
        bool ok = true;
        QString description;
        const QStringList log = run(path, false, &ok, &description);
        QVERIFY(!ok);
        QCOMPARE(log.last(), "Unable to open " + path + " for write.");
        QCOMPARE(description, "Unable to write to " + path + ".");
    }

    void cannotFix()
    {
        CheckFilePerms check(nullptr, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(!check.canFix());
    }
};

QTEST_GUILESS_MAIN(TestCheckFilePerms)
#include "tst_checkfileperms.moc"
