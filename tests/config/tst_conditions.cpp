// Profile conditions against release files of the test's own and the devices
// of the NetworkManager double; the applicable profiles built on them.
#include "DoubleDevices.h"

#include "core/Logger.h"
#include "core/config/ConfigCondition.h"
#include "core/config/ConfigProfile.h"
#include "core/config/DeviceKinds.h"
#include "core/config/NetworkItem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Hands back one condition by value, bound to the test's own release files, so the machine's real
// /etc files have no part in the result. Tests that look at no log line pass a null logger.
ConfigCondition condition(Logger *logger, const OsReleaseInfo::Files &files, const QString &key, const QString &op,
                          const QString &value)
{
    ConfigCondition result(logger, files);
    result.setKey(key);
    result.setOperator(op);
    result.setValue(value);
    return result;
}

// Counts the GetDevices calls the double has recorded on its manager service since the last
// clearCalls(). A test has to clear the record right before the step it measures, or calls made
// earlier count as well.
int getDevicesCalls()
{
    // The cast gives QCOMPARE an int to hold against the int a test expects.
    return int(NmDouble::calls(NmDouble::Service::Manager, QStringLiteral("GetDevices")).size());
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data; setRelease() and write() stay outside the slots so that they are not run as tests.
// The release files live as long as the object, and the double's devices stay until they are
// replaced. A test therefore sets up what it depends on itself and does not count on what an
// earlier row left.
class TestConditions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    const OsReleaseInfo::Files m_files{m_dir.filePath(QStringLiteral("lsb-release")),
                                       m_dir.filePath(QStringLiteral("os-release"))};

    // The machine's release: "lsb NAME VERSION", "os NAME VERSION" (only
    // /etc/os-release, quoted) or "none" (neither file).
    void setRelease(const QString &release)
    {
        // "lsb Ubuntu 12.04" gives the fields lsb, Ubuntu and 12.04. "none" gives a single field
        // that matches neither branch, so at(1) and at(2) are not reached. A name with a blank in
        // it would shift the version.
        const QStringList fields = release.split(QLatin1Char(' '));
        const QString lsb = m_files.lsbRelease;
        const QString os = m_files.osRelease;
        // Both files go first, since one left by the row before would still supply a release.
        // Removing a file that is not there only returns false.
        QFile::remove(lsb);
        QFile::remove(os);
        if (fields.first() == QLatin1String("lsb"))
            write(lsb, "DISTRIB_ID=" + fields.at(1) + "\nDISTRIB_RELEASE=" + fields.at(2) + "\n");
        else if (fields.first() == QLatin1String("os"))
            write(os, "NAME=\"" + fields.at(1) + "\"\nVERSION_ID=\"" + fields.at(2) + "\"\n");
    }

    // Returns void because QVERIFY leaves the enclosing function with a plain return when it
    // fails.
    static void write(const QString &path, const QString &text)
    {
        // The destructor flushes and closes the file when write() returns, so a condition
        // evaluated next reads the whole text.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    }

private slots:
    void evaluate_data()
    {
        // The expected result is 1 when the condition holds, 0 when it does not and -1 when it
        // cannot be decided. An empty logLine means that the log is not looked at.
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("logLine");

        const QString ubuntu1204 = QStringLiteral("lsb Ubuntu 12.04");
        const QString ubuntu1110 = QStringLiteral("lsb Ubuntu 11.10");
        const QString odd = QStringLiteral("lsb Ubuntu 12.04.4");
        const QString none = QStringLiteral("none");
        // Keys are matched with their case: "os" is no known key, so the result is -1 although the
        // value fits the machine.
        QTest::newRow("key in lower case") << ubuntu1204 << "" << "os" << "EQ" << "Ubuntu" << -1 << "";
        QTest::newRow("OS EQ ignores case") << ubuntu1204 << "" << "OS" << "EQ" << "ubuntu" << 1 << "";
        QTest::newRow("OS EQ other") << ubuntu1204 << "" << "OS" << "EQ" << "Debian" << 0 << "";
        QTest::newRow("OS NE same") << ubuntu1204 << "" << "OS" << "NE" << "UBUNTU" << 0 << "";
        QTest::newRow("OS NE other") << ubuntu1204 << "" << "OS" << "NE" << "Windows" << 1 << "";
        QTest::newRow("OS from os-release") << "os Ubuntu 22.04" << "" << "OS" << "EQ" << "Ubuntu" << 1 << "";
        // The operator keeps its case too; the value of an OS condition is the one part compared
        // without it.
        QTest::newRow("OS lower-case operator") << ubuntu1204 << "" << "OS" << "eq" << "Ubuntu" << -1 << "";
        // A missing release gives 0 before the operator counts. NE does not turn into a match, and
        // LT, which gives -1 for VERSION once a release is known, gives 0 here.
        QTest::newRow("OS EQ without release") << none << "" << "OS" << "EQ" << "Ubuntu" << 0 << "";
        QTest::newRow("OS NE without release") << none << "" << "OS" << "NE" << "Ubuntu" << 0 << "";
        QTest::newRow("OS unknown op without release") << none << "" << "OS" << "LT" << "Ubuntu" << 0 << "";

        QTest::newRow("VERSION EQ same") << ubuntu1204 << "" << "VERSION" << "EQ" << "12.04" << 1 << "";
        // EQ and NE compare the version as text, so "12.04.4" differs from "12.04" and needs no
        // conversion to a number.
        QTest::newRow("VERSION EQ is text") << odd << "" << "VERSION" << "EQ" << "12.04" << 0 << "";
        QTest::newRow("VERSION NE is text") << odd << "" << "VERSION" << "NE" << "12.04" << 1 << "";
        QTest::newRow("VERSION NE same") << ubuntu1204 << "" << "VERSION" << "NE" << "12.04" << 0 << "";
        // GT and GE compare floats: 11.10 reads as 11.1, which is above 11.04.
        QTest::newRow("VERSION GT as numbers") << ubuntu1110 << "" << "VERSION" << "GT" << "11.04" << 1 << "";
        QTest::newRow("VERSION GE equal") << ubuntu1110 << "" << "VERSION" << "GE" << "11.10" << 1 << "";
        QTest::newRow("VERSION GT equal") << ubuntu1110 << "" << "VERSION" << "GT" << "11.10" << 0 << "";
        QTest::newRow("VERSION GE lower") << ubuntu1110 << "" << "VERSION" << "GE" << "12.04" << 0 << "";
        // "nan" converts to a float without an error, and a comparison with NaN is false. The
        // result is therefore 0, not the -1 that "eleven" gives.
        QTest::newRow("VERSION GE not a number") << ubuntu1110 << "" << "VERSION" << "GE" << "nan" << 0 << "";
        QTest::newRow("VERSION GT value not a number")
            << ubuntu1110 << "" << "VERSION" << "GT" << "eleven" << -1
            << "Couldn't convert the OS version in the config to float for comparison.";
        // Neither side is a number here, and the log line names the machine's version: that side's
        // failure is the one reported.
        QTest::newRow("VERSION GT machine not a number")
            << odd << "" << "VERSION" << "GT" << "eleven" << -1 << "Couldn't convert OS version to float for comparison.";
        QTest::newRow("VERSION LT") << ubuntu1110 << "" << "VERSION" << "LT" << "12.04" << -1 << "";
        QTest::newRow("VERSION LT without release") << none << "" << "VERSION" << "LT" << "12.04" << 0 << "";

        // Value 1 asks for a wired device, 2 for a wireless one and 5 for either. The device's
        // state does not matter: a Wi-Fi device that is down still counts.
        QTest::newRow("TYPE EQ 1 on Wi-Fi only") << none << "wifi down" << "TYPE" << "EQ" << "1" << 0 << "";
        QTest::newRow("TYPE NE 1 on Wi-Fi only") << none << "wifi down" << "TYPE" << "NE" << "1" << 1 << "";
        QTest::newRow("TYPE EQ 2 on Wi-Fi only") << none << "wifi down" << "TYPE" << "EQ" << "2" << 1 << "";
        QTest::newRow("TYPE EQ 1 on Ethernet") << none << "eth up" << "TYPE" << "EQ" << "1" << 1 << "";
        // A modem is listed by the double but has device type 8, so it does not pass for a wired
        // device.
        QTest::newRow("TYPE EQ 1 on modem only") << none << "modem up" << "TYPE" << "EQ" << "1" << 0 << "";
        QTest::newRow("TYPE EQ 5 on Wi-Fi") << none << "wifi down" << "TYPE" << "EQ" << "5" << 1 << "";
        QTest::newRow("TYPE EQ 5 on nothing") << none << "" << "TYPE" << "EQ" << "5" << 0 << "";
        // NE 5 is the negation of "either kind is there": it holds with no device and fails as
        // soon as one wired or wireless device exists.
        QTest::newRow("TYPE NE 5 on nothing") << none << "" << "TYPE" << "NE" << "5" << 1 << "";
        QTest::newRow("TYPE NE 5 on Ethernet") << none << "eth down" << "TYPE" << "NE" << "5" << 0 << "";
        QTest::newRow("TYPE NE 5 on Wi-Fi") << none << "wifi down" << "TYPE" << "NE" << "5" << 0 << "";
        // The value is not trimmed, so " 1" is an unknown kind and gives -1.
        QTest::newRow("TYPE with a blank") << none << "eth up" << "TYPE" << "EQ" << " 1" << -1 << "";
        QTest::newRow("TYPE unknown kind") << none << "eth up" << "TYPE" << "EQ" << "3" << -1 << "";
        QTest::newRow("TYPE unknown operator") << none << "eth up" << "TYPE" << "GE" << "1" << -1 << "";
    }

    // Only a decidable TYPE condition asks NetworkManager.
    void evaluate()
    {
        QFETCH(QString, release);
        QFETCH(QString, devices);
        QFETCH(QString, key);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(int, expected);
        QFETCH(QString, logLine);

        setRelease(release);
        DoubleDevices::replace(devices);
        // Cleared after the devices are replaced, so that the count below belongs to evaluate()
        // alone.
        NmDouble::clearCalls(NmDouble::Service::Manager);
        Logger logger(m_dir.filePath(QStringLiteral("test.log")));

        QCOMPARE(condition(&logger, m_files, key, op, value).evaluate(), expected);
        // contains() compares whole entries, so the expected text has to be a complete log line.
        if (!logLine.isEmpty())
            QVERIFY2(logger.getLines().contains(logLine), qPrintable(logger.getLines().join('\n')));
        // This checks whether there was a query at all; the tests below check how many there were.
        const bool asks = key == QLatin1String("TYPE") && expected != -1;
        QCOMPARE(getDevicesCalls() > 0, asks);
    }

    // The first condition that does not hold ends the evaluation.
    void profileApplicability_data()
    {
        QTest::addColumn<QStringList>("conditions"); // "KEY OP VALUE"
        QTest::addColumn<bool>("applicable");
        QTest::addColumn<int>("deviceQueries");
        QTest::newRow("no conditions") << QStringList() << true << 0;
        QTest::newRow("all hold") << QStringList{"OS EQ Ubuntu", "TYPE EQ 2"} << true << 1;
        // The first condition costs one query. "os" is undecidable, which for a profile ends the
        // evaluation just as a false condition does, so the last condition adds no second query.
        QTest::newRow("stops at undecidable")
            << QStringList{"TYPE EQ 2", "os EQ Ubuntu", "TYPE EQ 2"} << false << 1;
        QTest::newRow("stops at false") << QStringList{"OS EQ Debian", "TYPE EQ 2"} << false << 0;
    }

    void profileApplicability()
    {
        QFETCH(QStringList, conditions);
        QFETCH(bool, applicable);
        QFETCH(int, deviceQueries);

        setRelease(QStringLiteral("lsb Ubuntu 12.04"));
        // A Wi-Fi device makes "TYPE EQ 2" hold, so a profile that is rejected here was rejected
        // by one of its other conditions.
        DoubleDevices::replace(QStringLiteral("wifi down"));
        NmDouble::clearCalls(NmDouble::Service::Manager);
        ConfigProfile profile(nullptr);
        for (const QString &text : std::as_const(conditions)) {
            // Splits at each blank, so a condition written this way cannot have a blank in its
            // value.
            const QStringList f = text.split(QLatin1Char(' '));
            profile.addCondition(condition(nullptr, m_files, f.at(0), f.at(1), f.at(2)));
        }
        QCOMPARE(profile.isApplicable(), applicable);
        QCOMPARE(getDevicesCalls(), deviceQueries);
    }

    // One DeviceKinds for a pass over many profiles asks once per kind and
    // keeps its answers; without it every TYPE condition asks again.
    void deviceKindsAskOncePerKind()
    {
        setRelease(QStringLiteral("lsb Ubuntu 12.04"));
        DoubleDevices::replace(QStringLiteral("eth down"));
        NetworkItem item(nullptr);
        // Two rounds of the three kinds: the repeated values show whether an answer is reused.
        // With one wired device the profiles for 1 and 5 apply and those for 2 do not.
        for (const char *type : {"1", "2", "5", "1", "2", "5"}) {
            ConfigProfile profile(nullptr);
            profile.addCondition(condition(nullptr, m_files, QStringLiteral("TYPE"), QStringLiteral("EQ"), QLatin1String(type)));
            item.addProfile(profile);
        }

        NmDouble::clearCalls(NmDouble::Service::Manager);
        QVERIFY(item.findApplicableProfiles());
        // Six TYPE conditions, six queries: a "5" costs one query as well when a wired device is
        // there.
        QCOMPARE(getDevicesCalls(), 6);

        NmDouble::clearCalls(NmDouble::Service::Manager);
        DeviceKinds kinds(nullptr);
        QVERIFY(item.findApplicableProfiles(&kinds));
        // One query for the wired kind and one for the wireless kind; "5" is answered from these
        // two.
        QCOMPARE(getDevicesCalls(), 2);
        // Profiles 2 and 5 both carry "TYPE EQ 5"; the first in the item's order is returned.
        QCOMPARE(item.findProfileIndexForType(QStringLiteral("5")), 2);

        // The answers stay those of the pass even when the machine changes.
        DoubleDevices::replace(QString());
        QVERIFY(item.findApplicableProfiles(&kinds));
        // Without the kept answers the devices are asked for again. There are none now, so none of
        // the six profiles applies.
        QVERIFY(!item.findApplicableProfiles());
    }

    // Indexes count every profile of the item, applicable or not; a TYPE value
    // matches only the same text.
    void profileIndexForType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("wireless") << "2" << 2;
        // Profile 0 also names type 2 but asks for Windows, so the answer is 2. It is still
        // counted, which is why the index is not 1.
        QTest::newRow("wired") << "1" << 1;
        QTest::newRow("either only matches 5") << "5" << 3;
        // The empty type stands for a profile without a TYPE condition, here the last one.
        QTest::newRow("no TYPE condition matches empty") << "" << 4;
        QTest::newRow("unknown") << "3" << -1;
    }

    void profileIndexForType()
    {
        QFETCH(QString, type);
        QFETCH(int, expected);

        setRelease(QStringLiteral("lsb Ubuntu 12.04"));
        // Both kinds are present, so each TYPE condition below holds and the choice rests on the
        // text of the type and on the OS and VERSION conditions.
        DoubleDevices::replace(QStringLiteral("eth down, wifi down"));
        const QList<QStringList> profiles = {
            {"OS EQ Windows", "TYPE EQ 2"}, // does not apply
            {"TYPE EQ 1"},
            {"VERSION GE 11.10", "TYPE EQ 2"},
            {"TYPE EQ 5"},
            {"OS NE Windows"},
        };
        NetworkItem item(nullptr);
        for (const QStringList &conditions : profiles) {
            ConfigProfile profile(nullptr);
            for (const QString &text : conditions) {
                const QStringList f = text.split(QLatin1Char(' '));
                profile.addCondition(condition(nullptr, m_files, f.at(0), f.at(1), f.at(2)));
            }
            item.addProfile(profile);
        }
        // No findApplicableProfiles() comes first: the lookup works out by itself which profiles
        // apply.
        QCOMPARE(item.findProfileIndexForType(type), expected);
        QCOMPARE(item.hasProfileForType(type), expected != -1);
    }

    // A failed search must not stick: the same item is asked again after the release file has
    // appeared, and its one profile, which has no TYPE condition, is then found at index 0.
    void noApplicableProfile()
    {
        setRelease(QStringLiteral("none"));
        NetworkItem item(nullptr);
        ConfigProfile profile(nullptr);
        profile.addCondition(condition(nullptr, m_files, QStringLiteral("OS"), QStringLiteral("EQ"), QStringLiteral("Ubuntu")));
        item.addProfile(profile);
        QVERIFY(!item.findApplicableProfiles());
        QCOMPARE(item.findProfileIndexForType(QString()), -1);
        // The release appears: the next call evaluates again.
        setRelease(QStringLiteral("lsb Ubuntu 12.04"));
        QCOMPARE(item.findProfileIndexForType(QString()), 0);
    }
};

QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
