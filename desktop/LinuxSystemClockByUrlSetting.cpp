/*
 * Compares the local clock with a time fetched over HTTP. check() picks a URL, fetches the answer
 * and passes its text to compareWithLocalClock(), which has parseTimestamp() turn it into a date;
 * that in turn relies on extractTimestamp() to verify the token and the lengths. Failures travel
 * back as values, not errors: an empty string from the fetch or the extraction, a 1999 date from
 * the parser. Each of them ends in a passed check.
 */
#include "desktop/LinuxSystemClockByUrlSetting.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/XMLConfigParser.h"
#include "server/Http.h"

#include <ctime>

namespace {

const QString Tolerance = QStringLiteral("7");
// Being 64-bit, it makes the product with the int number of days 64-bit too, so a large tolerance
// does not overflow.
constexpr qint64 SecondsPerDay = 86400;
const QString UploadPath = QStringLiteral("/pipe/postData.php");
const QString TimestampPath = QStringLiteral("/tools/timestamp.php");
const QString Token = QStringLiteral("TIMESTAMP");

} // namespace

LinuxSystemClockByUrlSetting::LinuxSystemClockByUrlSetting(ConfigSetting *setting, Logger *logger,
                                                           XMLConfigParser *parser, Configuration *configuration,
                                                           ConnectionSettings *connectionSettings, int timeoutMs)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_timeoutMs(timeoutMs)
{
}

bool LinuxSystemClockByUrlSetting::check()
{
    m_logger->log(QStringLiteral("Checking that the local clock matches one from a URL..."));
    const QString url = serviceUrl();
    if (url.isEmpty()) {
        m_logger->log(QStringLiteral("Insufficient information to request timestamp from remote server."));
        return true;
    }
    const QString answer = fetchTimestamp(url);
    if (answer.isEmpty()) {
        m_logger->log(QStringLiteral("Failed to acquire timestamp from URL."));
        return true;
    }
    const bool ok = compareWithLocalClock(answer, Tolerance, static_cast<uint>(std::time(nullptr)));
    m_logger->log(ok ? QStringLiteral("Clock is within allowed bounds.")
                     : QStringLiteral("Clock is outside allowed bounds.  Will ask user to fix."));
    return ok;
}

bool LinuxSystemClockByUrlSetting::canFix()
{
    return false;
}

// The setting's own URL, else the service beside the server's upload script;
// empty when neither is usable.
QString LinuxSystemClockByUrlSetting::serviceUrl()
{
    const QString own = m_setting->getUnenforcedValue();
    if (!own.isEmpty())
        return own;
    QString server = m_parser->getServerAddress();
    // Covers https as well, since only the first four letters are compared; the comparison is
    // case-sensitive.
    if (!server.startsWith(QLatin1String("http")))
        return QString();
    // An address ending in /pipe/postData.php has that part replaced by /tools/timestamp.php. Any
    // other address keeps its whole text and gets the path appended.
    if (server.endsWith(UploadPath))
        server.chop(UploadPath.size());
    return server + TimestampPath;
}

// The clock being checked may be wrong, so a certificate outside its validity
// period is accepted; any other TLS error ends the request. A server that
// stops answering ends it after the time-out.
QString LinuxSystemClockByUrlSetting::fetchTimestamp(const QString &url)
{
    Http http(m_logger);
    http.setIgnoreSslErrors(true);
    http.setTimeout(m_timeoutMs);
    if (!http.getAndWait(url)) {
        m_logger->log(QStringLiteral("Unable to get timestamp from URL : ") + url);
        return QString();
    }
    // A completed request is not enough: an answer with another status may carry an error page,
    // which must not be read as a time.
    if (http.getStatusCode() == 200)
        return http.getResult();
    m_logger->log(QStringLiteral("Error getting web page.  Result code : ") + QString::number(http.getStatusCode()));
    return QString();
}

bool LinuxSystemClockByUrlSetting::compareWithLocalClock(const QString &answer, const QString &toleranceDays,
                                                         uint now)
{
    const QDateTime serverTime = parseTimestamp(answer);
    m_logger->log(QStringLiteral("Timestamp in : ") + Http::forLog(answer));
    // Catches both kinds of unreadable answer: the parser's 1999 marker, and an impossible date
    // such as month 13, which gives an invalid date whose year is 0.
    if (serverTime.date().year() <= 1999) {
        m_logger->log(QStringLiteral("Error converting timestamp."));
        return true;
    }
    bool ok = false;
    const int days = toleranceDays.toInt(&ok, 10);
    if (!ok)
        return true;
    // Signed arithmetic: the window around a clock near 1970 does not wrap.
    const qint64 tolerance = days * SecondsPerDay;
    const qint64 server = serverTime.toSecsSinceEpoch();
    // Both ends belong to the window. Seven days are 604800 seconds, so a server time exactly that
    // far from the local clock passes and one second more fails.
    if (server > qint64(now) + tolerance || server < qint64(now) - tolerance) {
        m_logger->log(QStringLiteral("Local clock does not fall within tolerances to be valid."));
        return false;
    }
    return true;
}

QDateTime LinuxSystemClockByUrlSetting::parseTimestamp(const QString &answer)
{
    // The marker for failure; its year must stay at or below the 1999 limit in
    // compareWithLocalClock(), or an unreadable answer would be compared as a real time and fail
    // the check.
    const QDateTime unreadable(QDate(1999, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QString timestamp = extractTimestamp(answer);
    if (timestamp.isEmpty())
        return unreadable;

    const QStringList parts = timestamp.split(QLatin1Char('-'));
    // extractTimestamp() looks at the first two pieces only, so a text with a further "-" after
    // the time gets this far and is turned away here.
    if (parts.size() != 2) {
        m_logger->log(QStringLiteral("Time portion couldn't be split in to date and time.  Value : ")
                      + Http::forLog(timestamp));
        return unreadable;
    }
    const QString datePart = parts.at(0);
    const QString timePart = parts.at(1);
    if (timePart.size() != 6) {
        m_logger->log(QStringLiteral("Time portion was invalid.  Value : ") + Http::forLog(timePart));
        return unreadable;
    }
    QTime time = QTime::fromString(timePart, QStringLiteral("hhmmss"));
    // The date still counts: "20240131-250000" is taken as midnight on 31 January 2024 rather than
    // as unreadable.
    if (!time.isValid())
        time = QTime(0, 0); // a six-character text that is no time of day
    if (datePart.size() != 8) {
        m_logger->log(QStringLiteral("Date portion was invalid.  Value : ") + Http::forLog(datePart));
        return unreadable;
    }
    // The digits carry no zone and are read in this machine's own, so a server in another zone
    // appears shifted by the difference, hours against a tolerance of days.
    return QDateTime(QDate::fromString(datePart, QStringLiteral("yyyyMMdd")), time, Qt::LocalTime);
}

QString LinuxSystemClockByUrlSetting::extractTimestamp(const QString &answer)
{
    const QStringList parts = answer.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        m_logger->log(QStringLiteral("Split timestamp string didn't return expected two parts!"));
        return QString();
    }
    if (parts.at(0) != Token) {
        m_logger->log(QStringLiteral("Timestamp didn't start with proper token!  Token : ")
                      + Http::forLog(parts.at(0)));
        return QString();
    }
    const QStringList pieces = parts.at(1).split(QLatin1Char('-'));
    // split() returns at least one piece even for an empty text, so the first can be read before
    // the number of pieces is checked.
    if (pieces.at(0).size() != 8) {
        m_logger->log(QStringLiteral("Date portion of timestamp is too long.  Value : ") + Http::forLog(pieces.at(0)));
        return QString();
    }
    if (pieces.size() < 2) {
        m_logger->log(QStringLiteral("Timestamp has no time portion.  Value : ") + Http::forLog(parts.at(1)));
        return QString();
    }
    // Nothing is trimmed here, so a line break after the digits makes seven characters and the
    // answer is refused.
    if (pieces.at(1).size() != 6) {
        m_logger->log(QStringLiteral("Time portion of timestamp is too long.  Value : ") + Http::forLog(pieces.at(1)));
        return QString();
    }
    return parts.at(1);
}
