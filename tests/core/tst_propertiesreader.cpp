/*
 * Checks how a file of key=value lines is read and what the reader writes to the log meanwhile.
 * The file is read when the reader is made, one log line for each line of it, and every later
 * lookup adds one more, so the tests rely on the order of the log. Values are kept almost raw:
 * blanks and the line end stay part of them, and callers must expect the newline.
 */
#include "core/Logger.h"
#include "core/PropertiesReader.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPropertiesReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Every row overwrites the same file, which works because the reader has read it whole by the
    // time it is constructed.
    QString write(const QByteArray &contents)
    {
        const QString path = m_dir.filePath(QStringLiteral("test.properties"));
        if (!writeFile(path, contents))
            qFatal("cannot write fixture");
        return path;
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("test.log")); }

private slots:
    void values_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("newline kept") << QByteArray("enrollmentGuid=abc\nx=1\n") << "enrollmentGuid" << "abc\n";
        QTest::newRow("last line without newline") << QByteArray("a=1\nb=2") << "b" << "2";
        // Unlike a split at the first = only, the rest is lost: ab=cd gives ab, and the newline
        // goes with the part cut off.
        QTest::newRow("second = cuts the value") << QByteArray("key=ab=cd\n") << "key" << "ab";
        QTest::newRow("windows line ends") << QByteArray("key=v\r\n") << "key" << "v\r\n";
        // The key keeps its blank too, so a lookup of "key" without it would find nothing.
        QTest::newRow("blanks kept") << QByteArray("key = v\n") << "key " << " v\n";
        QTest::newRow("later line wins") << QByteArray("k=1\nk=2\n") << "k" << "2\n";
        QTest::newRow("empty key") << QByteArray("=v\n") << "" << "v\n";
        QTest::newRow("case-sensitive") << QByteArray("Key=v\n") << "key" << "";
        // The single byte e9 is read as Latin-1; as UTF-8 it would be invalid.
        QTest::newRow("latin-1") << QByteArray("k=caf\xe9") << "k" << QString::fromUtf8("caf\u00e9");
        // A line without = is not stored under its own text either; a missing key gives an empty
        // string.
        QTest::newRow("absent") << QByteArray("a=1\n\nno value here\n") << "no value here\n" << "";
        const QByteArray token(5000, 'T');
        // Far longer than a usual line buffer, so a reader working in fixed pieces would cut the
        // token.
        QTest::newRow("long line read whole")
            << QByteArray("authorizationToken=" + token + "\nnext=1\n") << "authorizationToken" << QString(token + "\n");
    }
    void values()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Logger logger(logPath());
        PropertiesReader reader(&logger, write(file));
        QCOMPARE(reader.getValue(key), value);
        QCOMPARE(logger.getLines().last(), "Looking for resource with key of '" + key + "'.");
    }

    // Keys are logged, values never; a line without "=" is logged whole.
    void logLines()
    {
        const QByteArray secret(3000, 'S');
        Logger logger(logPath());
        PropertiesReader reader(&logger, write("authorizationToken=" + secret + "\n\nplain line\n257=red\n"));
        // The first log line is there before the reader adds its own, so mid(1) skips it. A line
        // logged whole brings its own newline into the message.
        QCOMPARE(logger.getLines().mid(1), QStringList({"Resource : authorizationToken", "Resource : \n has no value.",
                                                        "Resource : plain line\n has no value.", "Resource : 257"}));
        // The number is looked up as its decimal text, "257".
        QCOMPARE(reader.getValueByNumber(257), QStringLiteral("red\n"));
        QCOMPARE(logger.getLines().last(), QStringLiteral("Looking for resource with key of '257'."));
    }

    void missingFile()
    {
        Logger logger(logPath());
        PropertiesReader reader(&logger, m_dir.filePath(QStringLiteral("absent.properties")));
        // Index 1 again, after the line that is there first. A file that cannot be opened leaves a
        // usable reader without values.
        QCOMPARE(logger.getLines().at(1),
                 "Unable to open resources file '" + m_dir.filePath(QStringLiteral("absent.properties")) + "'.");
        QCOMPARE(reader.getValue(QStringLiteral("enrollmentGuid")), QString());
    }
};

QTEST_GUILESS_MAIN(TestPropertiesReader)
#include "tst_propertiesreader.moc"
