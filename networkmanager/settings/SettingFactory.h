#pragma once

#include <QString>

#include <memory>
#include <vector>

class ConfigSetting;
class Configuration;
class ConnectionSettings;
class Logger;
class SettingsBase;
class UserConnectionWriter;
class XMLConfigParser;

// Builds the setting objects that a setting id names. The settings worker
// asks it for every setting it processes; tests hand the worker a factory of
// their own to watch the check-and-fix protocol.
class SettingFactory
{
public:
    // What every setting object is built with: the setting record, the
    // program's shared objects and the window id for PolicyKit requests.
    struct Context
    {
        ConfigSetting *setting = nullptr;
        Logger *logger = nullptr;
        XMLConfigParser *parser = nullptr;
        Configuration *configuration = nullptr;
        ConnectionSettings *connectionSettings = nullptr;
        int windowId = 0;
    };

    using SettingList = std::vector<std::unique_ptr<SettingsBase>>;

    virtual ~SettingFactory() = default;

    // Whether the id is one the worker knows.
    static bool isKnownId(int id);

    // The setting objects of the id in the order they are checked; empty for
    // an id without a class.
    virtual SettingList build(int id, const Context &context) const;

    // The check of saved connections that would join another Wi-Fi network,
    // run after the last section.
    virtual std::unique_ptr<SettingsBase> buildSsidConflict(const Context &context) const;

    // The writer through which the worker saves the connection on the older
    // NetworkManager generation (GConf and the desktop keyring).
    virtual std::unique_ptr<UserConnectionWriter> buildUserConnectionWriter(Logger *logger) const;

    // The working file through which the Firefox proxy setting rewrites a
    // profile's preferences; the worker tests it for writing first.
    virtual QString firefoxWorkingFile() const;
};
