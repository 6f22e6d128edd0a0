#pragma once

#include <QObject>
#include <QString>

#include <optional>

class ConfigSetting;
class Configuration;
class ConnectionSettings;
class Logger;
class XMLConfigParser;

// Base of every setting class. A setting checks one "setting" record of the
// chosen profile against the machine and, where its class allows, fixes the
// machine or fills the connection being written. The settings worker builds one
// object per setting, runs check, then fix and check again when check failed and
// the class can fix, and destroys it.
//
// check() must be repeatable; canFix() is a constant of the class; fix() is
// judged only by the second check(). A setting whose job is to fill the
// connection record reports false from check() until its fix() has run.
class SettingsBase : public QObject
{
    Q_OBJECT

public:
    SettingsBase(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                 Configuration *configuration, ConnectionSettings *connectionSettings);
    ~SettingsBase() override;

    virtual bool check();
    virtual void fix();
    virtual bool canFix();
    virtual QString description();
    virtual int getErrorCode();
    virtual QString getErrorText();

protected:
    // The record's required value as a decimal number; nothing, logged, when
    // it is not one.
    std::optional<int> requiredNumber() const;

    Logger *m_logger;
    XMLConfigParser *m_parser;
    Configuration *m_configuration;
    ConfigSetting *m_setting;
    ConnectionSettings *m_connectionSettings;
};
