// The file-permission check: the readable test, and the write test that
// creates, reads back and deletes a file without ever opening what already
// sits at the name.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/CheckFilePerms.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
    void readable_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("present") << true;
        QTest::newRow("missing") << false;
    }

    void readable()
    {
        QFETCH(bool, exists);
        // A home with letters beyond ASCII in its name is found all the same.
        const QString path = m_dir.filePath(exists ? QString::fromUtf8("h\u00e9me-profiles.ini") : "absent.ini");
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        bool ok = false;
        QString description;
        const QStringList log = run(path, true, &ok, &description);
        QCOMPARE(ok, exists);
        QCOMPARE(log.first(), "Checking settings on " + path + ".");
        if (exists) {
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
