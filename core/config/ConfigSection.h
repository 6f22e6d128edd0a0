#pragma once

#include "core/config/ConfigSetting.h"

#include <QList>
#include <QString>

#include <utility>

// One "section" element: a numbered group of settings, with a cursor for the
// settings worker's walk through them.
class ConfigSection
{
public:
    ConfigSection();

    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }

    void addSetting(ConfigSetting setting) { m_settings.append(std::move(setting)); }
    // Gives back the room the list grew for more settings, once the last is in.
    void squeeze() { m_settings.squeeze(); }

    void resetSettingIterator() { m_settingCursor = 0; }
    int countSettings(int sectionNumber) const;
    ConfigSetting getNextSetting(int sectionNumber);
    ConfigSetting getSettingById(int settingId) const;

private:
    QString m_id;
    QList<ConfigSetting> m_settings;
    int m_settingCursor = 0;
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(ConfigSection, Q_RELOCATABLE_TYPE);
