// Where the one-copy lock may lie: only in a folder that is the user's own
// with mode 0700, so that no one else can plant a lock that stops the start.
#include "wizard/OneCopyLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Someone else: the unprivileged user of the system.
constexpr uid_t OtherUser = 65534;

// Makes the folder as the row says: "own" (mode 0700), "open" (own, 0755),
// "other" (0700, someone else's), "link" (a link to a folder of the user's own
// with mode 0700); "missing" and "unset" make nothing.
bool makeFolder(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("missing") || kind == QLatin1String("unset"))
        return true;
    if (kind == QLatin1String("link")) {
        const QString target = path + QStringLiteral("-target");
        return makeFolder(target, QStringLiteral("own")) && ::symlink(QFile::encodeName(target).constData(),
                                                                      name.constData()) == 0;
    }
    if (::mkdir(name.constData(), 0700) != 0)
        return false;
    if (kind == QLatin1String("open"))
        return ::chmod(name.constData(), 0755) == 0;
    if (kind == QLatin1String("other"))
        return ::chown(name.constData(), OtherUser, OtherUser) == 0;
    return kind == QLatin1String("own");
}

} // namespace

class TestOneCopyLock : public QObject
{
    Q_OBJECT

private slots:
    // runtime: the runtime folder as in makeFolder, or "relative" for a
    // relative path; temp: the wizard's folder under the temporary folder
    // before the start; place: where the lock goes ("runtime", "temp",
    // "none").
    void place_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("place");

        QTest::newRow("own runtime folder") << "own" << "missing" << "runtime";
        QTest::newRow("no runtime folder") << "unset" << "missing" << "temp";
        QTest::newRow("runtime folder of another user") << "other" << "missing" << "temp";
        QTest::newRow("runtime folder open to others") << "open" << "missing" << "temp";
        QTest::newRow("runtime folder a link") << "link" << "missing" << "temp";
        QTest::newRow("runtime folder relative") << "relative" << "missing" << "temp";
        QTest::newRow("temporary folder already made") << "unset" << "own" << "temp";
        QTest::newRow("temporary folder of another user") << "unset" << "other" << "none";
        QTest::newRow("temporary folder open to others") << "unset" << "open" << "none";
        QTest::newRow("temporary folder a link") << "unset" << "link" << "none";
    }

    void place()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, temp);
        QFETCH(QString, place);
        if ((runtime == QLatin1String("other") || temp == QLatin1String("other")) && geteuid() != 0)
            QSKIP("giving a folder to another user needs root");

        QTemporaryDir dir;
        const uid_t uid = geteuid();
        const QString runtimeDir = runtime == QLatin1String("relative") ? QStringLiteral("runtime")
                                   : runtime == QLatin1String("unset")  ? QString()
                                                                        : dir.filePath(QStringLiteral("runtime"));
        if (runtime != QLatin1String("relative"))
            QVERIFY(makeFolder(dir.filePath(QStringLiteral("runtime")), runtime));
        const QString tempDir = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tempDir));
        const QString wizardFolder = QDir(tempDir).filePath(QStringLiteral("brightharbour-%1").arg(uid));
        QVERIFY(makeFolder(wizardFolder, temp));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));

        const OneCopyLock::Place chosen = OneCopyLock::place(runtimeDir, tempDir, uid);
        QDir::setCurrent(previous);

        if (place == QLatin1String("runtime")) {
            QCOMPARE(chosen.path, dir.filePath(QStringLiteral("runtime/brightharbour.lock")));
        } else if (place == QLatin1String("temp")) {
            QCOMPARE(chosen.path, wizardFolder + QStringLiteral("/brightharbour.lock"));
            struct stat status = {};
            QCOMPARE(::lstat(QFile::encodeName(wizardFolder).constData(), &status), 0);
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
            QCOMPARE(status.st_uid, uid);
        } else {
            QCOMPARE(chosen.path, QString());
            QVERIFY2(chosen.reason.contains(wizardFolder), qPrintable(chosen.reason));
        }
        QVERIFY(chosen.reason.isEmpty() == (place != QLatin1String("none")));
    }
};

QTEST_GUILESS_MAIN(TestOneCopyLock)
#include "tst_onecopylock.moc"
