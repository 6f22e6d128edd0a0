// The clock settings: the bounds of the local clock as a table of texts and
// times.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/LinuxSystemClockSetting.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// 00:00:00 UTC on 1 January 2013, 15 January 2013 and 1 January 2014.
constexpr uint Jan2013 = 1356998400;
constexpr uint Jan15th2013 = 1358208000;
constexpr uint Jan2014 = 1388534400;

} // namespace

// The bounds rows hand isWithinBounds a fixed time and text, so their results do not depend on the
// machine. The checkAgainstTheClock rows go through check() and do depend on it.
class TestClockSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void bounds_data()
    {
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<uint>("now");
        QTest::addColumn<bool>("within");
        QTest::addColumn<bool>("splitError");
        const QString year = "1/1/2013;1/1/2014";
        // Both bounds are exclusive: a clock equal to the start or to the end is outside, and one
        // second further in is inside.
        QTest::newRow("at the start: outside") << year << Jan2013 << false << false;
        QTest::newRow("a second later: inside") << year << Jan2013 + 1 << true << false;
        QTest::newRow("a second before the end: inside") << year << Jan2014 - 1 << true << false;
        QTest::newRow("at the end: outside") << year << Jan2014 << false << false;
        QTest::newRow("two-digit month and day") << "01/15/2013;1/1/2014" << Jan15th2013 + 1 << true << false;
        QTest::newRow("two-digit day, at the start") << "1/15/2013;01/01/2014" << Jan15th2013 << false << false;
        // There is no month 13, so the start cannot be read. The time is one second past 1 January
        // 2013, so only the unreadable start can cause the false. The text still has two parts,
        // hence no split error.
        QTest::newRow("unreadable start keeps every clock out") << "13/1/2013;1/1/2014" << Jan2013 + 1 << false
                                                                << false;
        // 4000000000 falls in the year 2096 and is too large for a signed 32-bit integer, hence
        // the unsigned suffix. An unreadable end lets every later time through, while an
        // unreadable start lets none through.
        QTest::newRow("unreadable end: no upper bound") << "1/1/2013;soon" << 4000000000u << true << false;
        // Jan2013 lies between 1969 and 2014, so a start that had been read would give true here.
        QTest::newRow("date before 1970 counts as unreadable") << "1/1/1969;1/1/2014" << Jan2013 << false << false;
        // In this row and the next the time is just after the first date, so the false comes from
        // the number of parts.
        QTest::newRow("one date") << "1/1/2013" << Jan2013 + 1 << false << true;
        QTest::newRow("three dates") << "1/1/2013;1/1/2014;1/1/2015" << Jan2013 + 1 << false << true;
        QTest::newRow("empty") << "" << Jan2013 + 1 << false << true;
    }

    void bounds()
    {
        QFETCH(QString, bounds);
        QFETCH(uint, now);
        QFETCH(bool, splitError);
        Logger logger(m_dir.filePath("bounds.log"));
        // No record is needed, because isWithinBounds gets both the time and the text as
        // arguments.
        LinuxSystemClockSetting setting(nullptr, &logger, nullptr, nullptr, nullptr);
        QTEST(setting.isWithinBounds(now, bounds), "within");
        // Comparing the two bools also proves that the message is absent when the text has two
        // parts, even if one of them is no date.
        QCOMPARE(logger.getLines().contains("Invalid datesplit string.  We didn't get 2 results!"), splitError);
    }

    // The check reads the bounds from the record and the machine's clock.
    void checkAgainstTheClock_data()
    {
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("logLine");
        // This row holds only while the machine's clock stands between 2000 and 2100.
        QTest::newRow("now is inside") << "1/1/2000;1/1/2100" << true << "Clock is set within allowed bounds.";
        QTest::newRow("now is past the end") << "1/1/2000;1/1/2001" << false
                                             << "Clock is outside allowed bounds.  User will need to fix it.";
    }

    void checkAgainstTheClock()
    {
        QFETCH(QString, bounds);
        QFETCH(QString, logLine);
        Logger logger(m_dir.filePath("check.log"));
        ConfigSetting record;
        record.setAdditionalValue(bounds);
        LinuxSystemClockSetting setting(&record, &logger, nullptr, nullptr, nullptr);
        QTEST(setting.check(), "ok");
        QVERIFY(!setting.canFix());
        // The verdict must be the last line that check() logs; lines before it are not looked at.
        QCOMPARE(logger.getLines().last(), logLine);
    }
};

QTEST_GUILESS_MAIN(TestClockSettings)
#include "tst_clocksettings.moc"
