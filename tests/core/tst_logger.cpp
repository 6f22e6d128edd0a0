/*
 * Runs a logger on real files in a temporary folder and compares the lines it keeps in memory with
 * the bytes it leaves on disk. The two differ on purpose: the list holds the full Unicode text,
 * the file Latin-1 with line ends. A log that opens starts with the version line, which several
 * tests skip with mid(1). Masks are applied before a line reaches either place. The last tests put
 * something at the log's name beforehand, to show when the logger stays in memory and when it
 * takes the file over.
 */
#include "core/Logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestLogger : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, so each test and each row picks a file name of its own.
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Called while the logger is still open, so a line must have reached the file by the time
    // log() returns. A file that cannot be opened gives the same empty result as an empty one.
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void versionLineComesFirst()
    {
        Logger logger(path("first.log"));
        // The version is written out here and in the tests of refused and existing files, so a new
        // version number changes them all.
        QCOMPARE(logger.getLines(), QStringList{"I am Brightharbour version 5.0.152."});
        QCOMPARE(contents(path("first.log")), QByteArray("I am Brightharbour version 5.0.152.\n"));
    }

    void linesInListAndFile()
    {
        const QString file = path("lines.log");
        Logger logger(file);
        // One newline at the end is taken off and any others stay: this line is kept as "two
        // newlines\n". A carriage return is not part of what is taken off.
        logger.log("two newlines\n\n");
        logger.log("inner\nnewline");
        logger.log("");
        logger.log("cr stays\r\n");
        logger.log(QString::fromUtf8("snowman \u2603 é"));
        logger.log(QString::fromUtf8("clef \U0001D11E!"));
        const QStringList lines = logger.getLines().mid(1);
        QCOMPARE(lines, (QStringList{"two newlines\n", "inner\nnewline", "", "cr stays\r",
                                     QString::fromUtf8("snowman \u2603 é"), QString::fromUtf8("clef \U0001D11E!")}));
        // The file adds a newline to each kept line, so "two newlines\n" splits into its text and
        // an empty piece; the last empty piece follows the final newline. The é becomes the byte
        // e9, and a character Latin-1 lacks becomes one "?", also the clef, which takes two UTF-16
        // units.
        QCOMPARE(contents(file).split('\n').mid(1),
                 (QList<QByteArray>{"two newlines", "", "inner", "newline", "", "cr stays\r",
                                    "snowman ? \xe9", "clef ?!", ""}));
    }

    void masks()
    {
        Logger logger(path("masks.log"));
        // Logged before any mask is set: a mask does not reach back to earlier lines.
        logger.log("before secret");
        // An empty text, a space or a single punctuation mark is not taken as a secret. Otherwise
        // the blanks, the comma and the full stop of the line below would turn into "[X]". A
        // single letter such as "q" does count.
        for (const char *ignored : {"", " ", ".", "!", ","})
            logger.addMask(QString::fromLatin1(ignored), "[X]");
        logger.addMask("secret", "[Old]");
        // The same secret again replaces its label.
        logger.addMask("secret", "[User Password]");
        logger.addMask("q", "[Q]");
        logger.log("a secret, a q. done!");
        const QStringList lines = logger.getLines();
        QCOMPARE(lines.at(1), QString("before secret"));
        QCOMPARE(lines.at(2), QString("a [User Password], a [Q]. done!"));
        QVERIFY(!contents(path("masks.log")).contains("a secret"));
    }

    // Objects made without a log hand logTo a null logger; with one, the line
    // goes through the log as any other (masks included).
    void logToWritesOnlyWhereThereIsALog()
    {
        // Must return without touching the null pointer; there is nothing to compare.
        logTo(nullptr, "nowhere");
        Logger logger(path("logto.log"));
        logger.addMask("secret", "[S]");
        logTo(&logger, "a secret");
        QCOMPARE(logger.getLines().mid(1), QStringList{"a [S]"});
    }

    // Secrets registered in the order given (label after "="): every place of
    // every secret is masked whole, a longer secret before a shorter one it
    // holds, whatever order the table keeps them in, and a label is not
    // searched again.
    void masksLeaveNoPartOfASecret_data()
    {
        // Each entry is "secret=label", in the order of registration.
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");

        QTest::newRow("password starting with a shorter secret")
            << QStringList{"abcdef=[User Password]", "abc=[A]"} << "pw abcdef and abc" << "pw [User Password] and [A]";
        // Masking "ass" first would give "p[K]-word" and leave the rest of the password readable.
        QTest::newRow("shorter secret inside, registered first")
            << QStringList{"ass=[K]", "pass-word=[User Password]"} << "pass-word" << "[User Password]";
        // The secrets share "cd". Masking just "abcd" would leave "ef" behind, so the whole
        // stretch "abcdef" goes under the label of the secret that starts first.
        QTest::newRow("overlapping secrets") << QStringList{"abcd=[1]", "cdef=[2]"} << "<abcdef>" << "<[1]>";
        QTest::newRow("three nested") << QStringList{"b=[B]", "abc=[A]", "zabcz=[Z]"} << "zabcz abc b"
                                      << "[Z] [A] [B]";
        // The "beta" inside the inserted label stays, while the one in the text is masked.
        QTest::newRow("label holding another secret")
            << QStringList{"alpha=<has beta>", "beta=[B]"} << "alpha beta" << "<has beta> [B]";
    }

    void masksLeaveNoPartOfASecret()
    {
        QFETCH(QStringList, masks);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        const QString file = path(qPrintable("nested-" + QString::fromLatin1(QTest::currentDataTag())));
        Logger logger(file);
        for (const QString &mask : masks)
            logger.addMask(mask.section('=', 0, 0), mask.section('=', 1));
        logger.log(text);
        QCOMPARE(logger.getLines().last(), masked);
        // The masking called directly must agree with what log() stored.
        QCOMPARE(logger.maskSecrets(text), masked);
        QVERIFY(contents(file).endsWith(masked.toLatin1() + '\n'));
    }

    void refusesFilesNotOurOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symlink") << "symlink";
        QTest::newRow("hard link") << "hardlink";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("directory") << "directory";
        QTest::newRow("other owner") << "owner";
    }

    void refusesFilesNotOurOwn()
    {
        QFETCH(QString, kind);
        const QString file = path(qPrintable("refused-" + kind));
        const QString target = path(qPrintable("target-" + kind));
        // Each branch puts a different thing at the log's name; the target of the two links shows
        // whether the logger wrote through them.
        if (kind == "symlink") {
            QFile(target).open(QIODevice::WriteOnly);
            QVERIFY(QFile::link(target, file));
        } else if (kind == "hardlink") {
            QFile original(target);
            QVERIFY(original.open(QIODevice::WriteOnly));
            original.write("someone else's\n");
            original.close();
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(file));
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // Giving a file away needs root's rights, so this row is skipped where they are
            // lacking.
            if (chown(QFile::encodeName(file).constData(), 12345, 12345) != 0)
                QSKIP("cannot give a file to another user here");
        }

        Logger logger(file);
        logger.log("kept in memory");
        // The failure is itself the first line, ahead of the version line, and logging goes on in
        // memory.
        QCOMPARE(logger.getLines(), (QStringList{"Unable to open " + file + "!",
                                                 "I am Brightharbour version 5.0.152.",
                                                 "kept in memory"}));
        if (kind == "symlink")
            QCOMPARE(contents(target), QByteArray());
        // The old text must still be there, so the file may not even be emptied before its link
        // count is looked at.
        if (kind == "hardlink")
            QCOMPARE(contents(target), QByteArray("someone else's\n"));
    }

    void existingFileIsTruncatedAndPrivate()
    {
        const QString file = path("existing.log");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old run\n");
        // Others may read the old file. It already exists, so the mode given when a file is
        // created would not help; the logger has to narrow it to 0600 itself.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        f.close();

        Logger logger(file);
        QCOMPARE(contents(file), QByteArray("I am Brightharbour version 5.0.152.\n"));
        struct stat info;
        QCOMPARE(stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
