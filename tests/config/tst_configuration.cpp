/*
 * Checks the session state that holds the user's choice of network and profile, the operating
 * system's release and the secrets made for the chosen network. An option is looked up from the
 * chosen profile through its item to the document, and indexes that name nothing give empty
 * records on the way. The release is read from its files on first need and then kept, while the
 * secrets are dropped as soon as another network or profile is chosen.
 */
#include "core/config/ConfigOption.h"
#include "core/config/ConfigProfile.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "support/TestFiles.h"

#include <QtTest>

class TestConfiguration : public QObject
{
    Q_OBJECT

    static ConfigOption option(const QString &id, const QString &value)
    {
        ConfigOption result;
        result.setId(id);
        result.setValue(value);
        return result;
    }

private slots:
    // The document has "300" and "301"; the item "300" (empty) and "302"; its
    // first profile "300" and "303".
    void lookupOptionSearchesProfileItemDocument_data()
    {
        QTest::addColumn<int>("network");
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("profile wins") << 0 << 0 << "300" << "profile 300";
        QTest::newRow("item level") << 0 << 0 << "302" << "item 302";
        QTest::newRow("document level") << 0 << 0 << "301" << "document 301";
        QTest::newRow("nothing chosen") << -1 << -1 << "300" << "document 300";
        // Index 5 names no profile, so "303", which only the profile has, is not found, and the
        // result is empty.
        QTest::newRow("stale profile index") << 0 << 5 << "303" << "";
        // With no profile chosen the search starts at the item, whose "300" is empty. An empty
        // value counts as missing, so the document's value is used.
        QTest::newRow("empty item value skipped") << 0 << -1 << "300" << "document 300";
        QTest::newRow("unknown id") << 0 << 0 << "999" << "";
    }

    void lookupOptionSearchesProfileItemDocument()
    {
        QFETCH(int, network);
        QFETCH(int, profile);
        QFETCH(QString, id);
        QFETCH(QString, expected);

        XMLConfigParser parser(nullptr);
        parser.addOption(option("300", "document 300"));
        parser.addOption(option("301", "document 301"));
        ConfigProfile chosen(nullptr);
        chosen.addOption(option("300", "profile 300"));
        chosen.addOption(option("303", "profile 303"));
        NetworkItem item(nullptr);
        item.addOption(option("300", ""));
        item.addOption(option("302", "item 302"));
        item.addProfile(chosen);
        parser.addNetworkItem(item);

        Configuration configuration(nullptr);
        configuration.setNetworkIndex(network);
        configuration.setProfileIndex(profile);
        QCOMPARE(configuration.lookupOption(&parser, id), expected);
    }

    // Pages and settings ask for the chosen item and profile before anything
    // is chosen (-1) or with an index left from another network.
    void indexesThatNameNothingGiveEmptyRecords()
    {
        XMLConfigParser parser(nullptr);
        NetworkItem item(nullptr);
        item.setName("Campus");
        item.addProfile(ConfigProfile(nullptr));
        parser.addNetworkItem(item);

        // With a single item and a single profile, -1 lies before the start, 1 is the first index
        // past the end and 7 lies well beyond it.
        for (int index : {-1, 1, 7}) {
            QCOMPARE(parser.getNetworkItem(index).getName(), QString());
            QCOMPARE(parser.getNetworkItem(index).getProfileCount(), 0);
            QCOMPARE(parser.getNetworkItem(0).getProfile(index).getSectionCount(), 0);
        }
        QCOMPARE(parser.getNetworkItem(0).getName(), QString("Campus"));
    }

    void releaseNumberReadsTheVersionAsANumber_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<float>("number");
        // Read as a number, "11.10" loses its last zero and becomes 11.1, so it is the same
        // release number as "11.1".
        QTest::newRow("11.10") << "11.10" << 11.1f;
        QTest::newRow("12.04") << "12.04" << 12.04f;
        // The quotes make the conversion fail, which gives 0, the same number as when no release
        // is known.
        QTest::newRow("not a number") << "\"12\"" << 0.0f;
    }

    void releaseNumberReadsTheVersionAsANumber()
    {
        QFETCH(QString, version);
        QFETCH(float, number);
        Configuration configuration(nullptr);
        configuration.setOsName("Ubuntu");
        configuration.setOsVersion(version);
        // QCOMPARE allows floats a small relative difference, so rounding in the conversion does
        // not matter.
        QCOMPARE(configuration.getReleaseNumber(), number);
    }

    // The release is read from the files the session state was given when a
    // reader first needs it, whichever reader that is, not when the state is
    // made; a missing file is tried again, a file once read is not read again.
    void releaseLoadsOnFirstNeed_data()
    {
        QTest::addColumn<QString>("firstReader");
        QTest::newRow("name") << "name";
        QTest::newRow("version") << "version";
        QTest::newRow("release number") << "number";
    }

    void releaseLoadsOnFirstNeed()
    {
        QFETCH(QString, firstReader);
        QTemporaryDir dir;
        const OsReleaseInfo::Files files{dir.filePath("lsb-release"), dir.filePath("os-release")};
        // This file exists only while the state is made. If the constructor read it, the first
        // question below would be answered with Fedora's values.
        QVERIFY(writeFile(files.osRelease, "NAME=\"Fedora\"\nVERSION_ID=\"39\"\n"));
        Configuration configuration(nullptr, files);
        // Whether the first reader got anything.
        const auto ask = [&] {
            if (firstReader == "name")
                return !configuration.getOsName().isEmpty();
            if (firstReader == "version")
                return !configuration.getOsVersion().isEmpty();
            // 0 means that no version could be read.
            return configuration.getReleaseNumber() != 0.0f;
        };

        QVERIFY(QFile::remove(files.osRelease));
        // The failed read must not be remembered, or the file written next would go unnoticed.
        QVERIFY(!ask());
        QVERIFY(writeFile(files.osRelease, "NAME=\"Ubuntu\"\nVERSION_ID=\"10.04\"\n"));
        QVERIFY(ask());
        // A third release, different in name and version, so that a second read would show in
        // either value.
        QVERIFY(writeFile(files.osRelease, "NAME=\"Debian\"\nVERSION_ID=\"12\"\n"));
        // Whichever reader came first, one read has filled both name and version, and both stay at
        // Ubuntu's values.
        QCOMPARE(configuration.getOsName(), QString("Ubuntu"));
        QCOMPARE(configuration.getOsVersion(), QString("10.04"));
    }

    // A value set before the first need is kept; the other is still read.
    void releaseSetBeforeFirstNeedIsKept()
    {
        QTemporaryDir dir;
        const OsReleaseInfo::Files files{dir.filePath("lsb-release"), dir.filePath("os-release")};
        QVERIFY(writeFile(files.osRelease, "NAME=\"Ubuntu\"\nVERSION_ID=\"10.04\"\n"));
        Configuration configuration(nullptr, files);
        // Only the version is set. The name is still unknown, so asking for it reads the file, and
        // that read must not overwrite 11.10 with 10.04.
        configuration.setOsVersion("11.10");
        QCOMPARE(configuration.getOsName(), QString("Ubuntu"));
        QCOMPARE(configuration.getOsVersion(), QString("11.10"));
    }

    // The secrets made for network 1, profile 0, after the user's next choice.
    void networkSecretsStayWithTheirNetwork_data()
    {
        QTest::addColumn<int>("network");
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same network chosen again") << 1 << 0 << true;
        // Choosing the same indexes again is no change, so the secrets stay.
        QTest::newRow("next network") << 2 << 0 << false;
        // The network alone does not decide: a different profile of network 1 drops them too.
        QTest::newRow("another profile of the network") << 1 << 1 << false;
        QTest::newRow("no network") << -1 << -1 << false;
    }

    void networkSecretsStayWithTheirNetwork()
    {
        QFETCH(int, network);
        QFETCH(int, profile);
        QFETCH(bool, kept);
        Configuration configuration(nullptr);
        configuration.setNetworkIndex(1);
        configuration.setProfileIndex(0);
        // The secrets are set after the indexes, so they belong to network 1, profile 0.
        configuration.setCaCertificatePath("/home/u/.certificates/Lab-CA.der");
        configuration.setPrivateKeyPassword("lab-key-password");
        configuration.setClientCertificate("/home/u/.certificates/Lab.der", "/home/u/.certificates/LabKey.pem");

        configuration.setNetworkIndex(network);
        configuration.setProfileIndex(profile);
        const Configuration::NetworkSecrets secrets = configuration.getNetworkSecrets();
        // All four values are kept or dropped together; one left behind would be used with the
        // wrong network.
        QCOMPARE(secrets.caCertificatePath.isEmpty(), !kept);
        QCOMPARE(secrets.clientCertificatePath.isEmpty(), !kept);
        QCOMPARE(secrets.privateKeyPath.isEmpty(), !kept);
        QCOMPARE(secrets.privateKeyPassword.isEmpty(), !kept);

        // Coming back to the first network does not bring them back.
        configuration.setNetworkIndex(1);
        configuration.setProfileIndex(0);
        // In the rows where the choice moved away the password stays empty after the return, so it
        // was cleared and not just hidden while another network was chosen.
        QCOMPARE(configuration.getNetworkSecrets().privateKeyPassword.isEmpty(), !kept);
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
