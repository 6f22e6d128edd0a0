/*
 * Supplies the neutral answers a setting class inherits until it overrides them, plus one helper
 * that reads the record's required value as a number. A class that overrides nothing fails every
 * check and reports that it cannot be fixed.
 */
#include "networkmanager/settings/SettingsBase.h"

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"

SettingsBase::SettingsBase(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                           Configuration *configuration, ConnectionSettings *connectionSettings)
    : m_logger(logger),
      m_parser(parser),
      m_configuration(configuration),
      m_setting(setting),
      m_connectionSettings(connectionSettings)
{
}

SettingsBase::~SettingsBase() = default;

bool SettingsBase::check()
{
    return false;
}

void SettingsBase::fix() {}

bool SettingsBase::canFix()
{
    return false;
}

// Some settings (the SSID conflict check) run without a record of their own.
QString SettingsBase::description()
{
    return m_setting ? m_setting->getIncorrectText() : QString();
}

int SettingsBase::getErrorCode()
{
    return -1;
}

QString SettingsBase::getErrorText()
{
    return QStringLiteral("None");
}

// Call this only in a setting that has a record, since m_setting is read without the test
// description() makes.
std::optional<int> SettingsBase::requiredNumber() const
{
    const QString value = m_setting->getRequiredValue();
    bool ok = false;
    // With the base fixed at 10, "010" gives 10 and "0x10" gives nothing.
    const int number = value.toInt(&ok, 10);
    if (!ok) {
        m_logger->log(QStringLiteral("Unable to convert '") + value + QStringLiteral("' to an integer!"));
        return std::nullopt;
    }
    return number;
}
