#pragma once

#include <QObject>
#include <QString>

class Configuration;
class Logger;
class XMLConfigParser;

// Replaces the variables of configured texts ("${USER_NAME}", "${SSID}", ...)
// with values of this machine and this run, and "${SETTING_<id>}" tokens with
// live values read from NetworkManager or from the connection active on the
// chosen device. Keeps no state of its own; the operating-system fields and the
// computer name it needs are cached in the session state.
class MapVariables : public QObject
{
    Q_OBJECT

public:
    // The session state's m_hardwareConfig must be set.
    MapVariables(Configuration *configuration, XMLConfigParser *parser, Logger *logger);
    // Reads /etc/hostname below another root directory; tests use it.
    MapVariables(Configuration *configuration, XMLConfigParser *parser, Logger *logger, const QString &systemRoot);

    // How inserted values are written. PercentEncoded is for texts that become
    // URL queries or form data: each value is percent-encoded (RFC 3986
    // unreserved characters kept) so that "&", "=", "+" or "%" in a user name
    // or password arrive as typed; the text around the variables is the
    // administrator's and stays as it is. HtmlEscaped is for the
    // administrator's markup: each value is shown as text ("<", ">", "&" and
    // quotes escaped, a line break as "<br>"), the markup around it stays.
    enum class Values { AsIs, PercentEncoded, HtmlEscaped };

    QString map(QString text, Values values = Values::AsIs);
    // The text with the administrator's line-break marks (two backslashes)
    // as line breaks, the first step of map.
    static QString withLineBreaks(QString text);
    // Handles the first "${SETTING_" token: an unlisted one is removed, a
    // listed one turns the whole text into its value.
    QString mapSetting(const QString &text);

    QString getCurrentUser() const;
    QString getOs();
    QString getOsVersion();
    QString getFullOs();
    QString getComputerName();
    QString getMacAddress() const;
    QString getIpAddress() const;
    QString getInterfaceType() const;
    QString getDriverProvider() const;
    QString getNetworkConnection() const;
    QString getPhysicalInterface() const;
    QString getLanguage() const;
    QString getCountry() const;

    // A listed live value may hold another token; a chain of more listed
    // values than this (a connection named after its own token) is cut off.
    static constexpr int MaxSettingExpansions = 16;

private:
    void loadComputerName();
    QString settingValue(int id) const;
    QString liveSettingValue(int id) const;
    QString managerValue(int id) const;
    QString deviceHardwareAddress(const QString &devicePath) const;
    void splitLocaleName(QString *language, QString *country) const;

    Configuration *m_configuration;
    XMLConfigParser *m_parser;
    Logger *m_logger;
    QString m_systemRoot;
};
