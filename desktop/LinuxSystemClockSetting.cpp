/*
 * Checks the local clock against a fixed range held in the setting's additional value, two dates
 * such as "1/1/2024;1/1/2025". Each date becomes the seconds since 1970 of its midnight in UTC, so
 * the result does not depend on the machine's time zone.
 */
#include "desktop/LinuxSystemClockSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <limits>

LinuxSystemClockSetting::LinuxSystemClockSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                                 Configuration *configuration,
                                                 ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings)
{
}

bool LinuxSystemClockSetting::check()
{
    const bool ok = isWithinBounds(static_cast<uint>(std::time(nullptr)), m_setting->getAdditionalValue());
    m_logger->log(ok ? QStringLiteral("Clock is set within allowed bounds.")
                     : QStringLiteral("Clock is outside allowed bounds.  User will need to fix it."));
    return ok;
}

bool LinuxSystemClockSetting::canFix()
{
    return false;
}

bool LinuxSystemClockSetting::isWithinBounds(uint now, const QString &bounds)
{
    uint start = 0;
    uint end = 0;
    // parseRange() must come first, as it fills both limits. The limits themselves are outside:
    // for the range above, the clock must be over 1704067200 and under 1735689600.
    return parseRange(bounds, &start, &end) && start < now && now < end;
}

bool LinuxSystemClockSetting::parseRange(const QString &bounds, uint *start, uint *end)
{
    const QStringList dates = bounds.split(QLatin1Char(';'));
    if (dates.size() != 2) {
        m_logger->log(QStringLiteral("Invalid datesplit string.  We didn't get 2 results!"));
        return false;
    }
    if (!parseDate(dates.at(0), start))
        return false;
    return parseDate(dates.at(1), end);
}

bool LinuxSystemClockSetting::parseDate(const QString &date, uint *seconds)
{
    constexpr uint Unreadable = std::numeric_limits<uint>::max();
    const QDate day = QDate::fromString(date, QStringLiteral("M/d/yyyy"));
    // A date before 1970, or too late for the type, is treated like an unreadable one and becomes
    // the largest value. As the start it fails every clock; as the end it leaves the range open.
    const qint64 since1970 = day.isValid() ? QDateTime(day, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() : -1;
    *seconds = since1970 >= 0 && since1970 < qint64(Unreadable) ? uint(since1970) : Unreadable;
    return true;
}
