#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Whether the clock lies strictly between two dates, "additional_value"
// being "M/d/yyyy;M/d/yyyy" (each bound the first second of its date in UTC).
// The user has to correct the clock: canFix() is false.
class LinuxSystemClockSetting : public SettingsBase
{
public:
    LinuxSystemClockSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                            Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    bool canFix() override;

    // Times are seconds since 1970 in 32 bits, as the bounds are.
    virtual bool isWithinBounds(uint now, const QString &bounds);
    virtual bool parseRange(const QString &bounds, uint *start, uint *end);
    // Always true: a text that is no date in range stores the largest time,
    // so an unreadable start keeps every clock out and an unreadable end
    // sets no upper bound.
    virtual bool parseDate(const QString &date, uint *seconds);
};
