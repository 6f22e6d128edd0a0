#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QDateTime>

// Whether the clock agrees, within seven days, with the time a web service of
// the enrollment server reports ("TIMESTAMP:yyyyMMdd-hhmmss", local time). The
// service's URL is "unenforced_value", else derived from the configuration's
// server address. Whenever the server's time cannot be had the check passes:
// only a readable time outside the tolerance fails it. Reported, never fixed.
class LinuxSystemClockByUrlSetting : public SettingsBase
{
public:
    // How long the request may go without any traffic before it counts as failed.
    static constexpr int DefaultTimeoutMs = 30000;

    LinuxSystemClockByUrlSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                 Configuration *configuration, ConnectionSettings *connectionSettings,
                                 int timeoutMs = DefaultTimeoutMs);

    bool check() override;
    bool canFix() override;

    // The body of a 200 answer; empty for anything else.
    virtual QString fetchTimestamp(const QString &url);
    // False only for a readable time more than the tolerance (days) away from now.
    virtual bool compareWithLocalClock(const QString &answer, const QString &toleranceDays, uint now);
    // The answer's local time; 1 January 1999 when it cannot be read.
    virtual QDateTime parseTimestamp(const QString &answer);
    // "yyyyMMdd-hhmmss" from a well-formed answer, else empty.
    virtual QString extractTimestamp(const QString &answer);

private:
    QString serviceUrl();

    int m_timeoutMs;
};
