#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>

// Proves that the logged-in user can use one file the program works through:
// either open it for reading, or create it, read it back and delete it. The
// settings worker builds one per file, with the record of the setting it is
// processing, so a failure is reported with that setting's text. Nothing can be
// repaired here: canFix() is always false.
class CheckFilePerms : public SettingsBase
{
    Q_OBJECT

public:
    CheckFilePerms(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                   ConnectionSettings *connectionSettings);

    // The file to test and the test: readOnly for "opens for reading", else
    // "can be created, read back and deleted". Called once, before check().
    void setFile(const QString &path, bool readOnly);

    bool check() override;
    bool canFix() override;
    QString description() override;

    bool checkReadable();
    bool checkWritable();

private:
    QString m_path;
    bool m_readOnly;
    bool m_canFix;
    QString m_message;
};
