/*
 * Checks how the distribution's name, version and codename are read from an lsb-release and an
 * os-release file, and how the release number is derived from them. Each row writes its two
 * fixture files, or removes them, in one temporary folder and then hands their paths to a new
 * OsReleaseInfo. The lsb file wins outright when it exists; os-release is read only without it,
 * and only its values lose their quotes. Spaces go from both. The line splitter that takes them
 * out is also tested alone.
 */
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Stands for "no such file" in the rows. It is told apart by its text, so empty contents still
// mean an empty file that exists.
const QByteArray Absent = QByteArrayLiteral("<absent>");
}

class TestOsReleaseInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes the fixture file, or makes sure it does not exist.
    QString fixture(const char *name, const QByteArray &contents)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        // The rows share one folder, so a file left by the row before would turn an absent file
        // into a present one.
        QFile::remove(path);
        if (contents != Absent) {
            QFile file(path);
            // A short write counts as a failure too. The file closes at the end of this block,
            // which puts the contents on disk before the path is handed out.
            if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
                qFatal("cannot write fixture");
        }
        return path;
    }

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("lsb");
        QTest::addColumn<QByteArray>("os");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("codename");

        QTest::newRow("lsb-release")
            << QByteArray("DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=12.04\nDISTRIB_CODENAME=precise\n"
                          "DISTRIB_DESCRIPTION=\"Ubuntu 12.04 LTS\"\n")
            << QByteArray("NAME=Other\n") << true << QByteArray("Ubuntu") << QByteArray("12.04") << QByteArray("precise");
        // The choice is made by file, not by key: the VERSION_ID beside it does not fill the gap,
        // and the version stays empty.
        QTest::newRow("lsb wins even without a release")
            << QByteArray("DISTRIB_ID=Ubuntu\n") << QByteArray("VERSION_ID=12\n") << true << QByteArray("Ubuntu")
            << QByteArray() << QByteArray();
        // Spaces are removed inside quotes and around the = as well, so "My Distro" becomes
        // "MyDistro" with its quotes still on.
        QTest::newRow("lsb quotes kept, blanks removed")
            << QByteArray("DISTRIB_ID=\"My Distro\"\nDISTRIB_RELEASE = 11.10\n") << Absent << true
            << QByteArray("\"MyDistro\"") << QByteArray("11.10") << QByteArray();
        // Only the first = splits the line: a=b is the value.
        QTest::newRow("lsb value keeps further =")
            << QByteArray("DISTRIB_CODENAME=a=b\n") << Absent << true << QByteArray() << QByteArray() << QByteArray("a=b");
        // Lines end at \n alone, so the \r stays part of the value.
        QTest::newRow("lsb windows line ends")
            << QByteArray("DISTRIB_ID=Ubuntu\r\nDISTRIB_RELEASE=13.04\r\n") << Absent << true
            << QByteArray("Ubuntu\r") << QByteArray("13.04\r") << QByteArray();
        QTest::newRow("lsb later key wins")
            << QByteArray("DISTRIB_RELEASE=10.04\nDISTRIB_RELEASE=10.10") << Absent << true << QByteArray()
            << QByteArray("10.10") << QByteArray();
        // Each value comes from its exact key: NAME and not PRETTY_NAME, VERSION_ID for the
        // version, and VERSION for the codename, again without spaces.
        QTest::newRow("os-release double quotes stripped")
            << Absent
            << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n")
            << true << QByteArray("DebianGNU/Linux") << QByteArray("12") << QByteArray("12(bookworm)");
        QTest::newRow("os-release single quotes stripped")
            << Absent << QByteArray("NAME='Fedora'\nVERSION_ID='39'\n") << true << QByteArray("Fedora")
            << QByteArray("39") << QByteArray();
        QTest::newRow("os-release unquoted")
            << Absent << QByteArray("NAME=Fedora\nVERSION_ID=20\n") << true << QByteArray("Fedora") << QByteArray("20")
            << QByteArray();
        // One pair is taken off, so ""x"" leaves "x" in quotes. Mixed quotes are no pair, and a
        // single quote character cannot be both ends of one.
        QTest::newRow("os-release only one pair, only a matching pair")
            << Absent << QByteArray("NAME=\"\"x\"\"\nVERSION_ID=\"12'\nVERSION=\"\n") << true << QByteArray("\"x\"")
            << QByteArray("\"12'") << QByteArray("\"");
        // With neither file read() returns false and the three values stay empty.
        QTest::newRow("no file") << Absent << Absent << false << QByteArray() << QByteArray() << QByteArray();
    }
    void read()
    {
        QFETCH(QByteArray, lsb);
        QFETCH(QByteArray, os);
        QFETCH(bool, ok);
        OsReleaseInfo info(nullptr, fixture("lsb-release", lsb), fixture("os-release", os));
        QCOMPARE(info.read(), ok);
        QTEST(info.getName(), "name");
        QTEST(info.getVersion(), "version");
        QTEST(info.getCodename(), "codename");
    }

    // The release number other parts derive from the version: the session
    // state reads these files when the number is first needed, not when it is
    // made, and gets the version without its quotes.
    void releaseNumber()
    {
        const OsReleaseInfo::Files files{fixture("lsb-release", Absent), fixture("os-release", Absent)};
        Configuration configuration(nullptr, files);
        // Written only after the Configuration was made with both files absent; had it read them
        // at construction, it would have no version and the comparison would fail.
        fixture("os-release", "VERSION_ID=\"12\"\n");
        QCOMPARE(configuration.getReleaseNumber(), 12.0f);
        QCOMPARE(configuration.getOsVersion(), QString("12"));
    }

    // The splitter removes spaces from the key and the value, wherever they are, but no other
    // white space: the tab stays. A line without = gives false and leaves both outputs empty.
    void splitKeyValue_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << QByteArray("A=b") << true << QByteArray("A") << QByteArray("b");
        QTest::newRow("blanks anywhere") << QByteArray(" A B = c d ") << true << QByteArray("AB") << QByteArray("cd");
        QTest::newRow("tab kept") << QByteArray("A=\tb") << true << QByteArray("A") << QByteArray("\tb");
        QTest::newRow("no =") << QByteArray("# comment") << false << QByteArray() << QByteArray();
    }
    void splitKeyValue()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        // Both start empty, so the row without = shows that nothing was written to them.
        QByteArray key, value;
        QCOMPARE(OsReleaseInfo::splitKeyValue(line, key, value), ok);
        QTEST(key, "key");
        QTEST(value, "value");
    }
};

QTEST_GUILESS_MAIN(TestOsReleaseInfo)
#include "tst_osreleaseinfo.moc"
