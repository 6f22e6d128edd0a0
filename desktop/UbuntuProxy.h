#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>

#include <optional>

class GConfEntryList;

// The desktop's system-wide proxy in GConf (/system/http_proxy and
// /system/proxy), checked against the mode a profile asks for: the required
// value is the mode (0 none, 1 automatic detection, 2 manual, 3 an
// auto-configuration URL), the additional value the proxy as host:port (mode
// 2) or the URL (mode 3). The fix writes the whole proxy group through
// GConfWriter. Runs after the Firefox proxy with the same setting record.
class UbuntuProxy : public SettingsBase
{
    Q_OBJECT

public:
    UbuntuProxy(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

    // Compares with the /system/http_proxy entries that check() has read.
    bool checkManualProxy(const QString &proxy, const GConfEntryList &httpProxy);
    bool checkAutoConfigUrl(const QString &url);

    // The host and port of "host:port"; a text without a colon and digits at
    // its end is all host, and one that starts with them has neither.
    struct HostAndPort
    {
        QString host;
        QString port;
    };
    HostAndPort splitHostAndPort(const QString &proxy);

private:
    // The entries of a dump of the directory; nothing when it cannot be made.
    std::optional<GConfEntryList> dump(const QString &directory);
};
