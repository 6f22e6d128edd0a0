#include "core/config/ConfigSection.h"

ConfigSection::ConfigSection() : m_id(emptyConfigId()) {}

int ConfigSection::countSettings(int sectionNumber) const
{
    int count = 0;
    for (const ConfigSetting &setting : m_settings) {
        if (setting.m_sectionId == sectionNumber)
            ++count;
    }
    return count;
}

// The cursor moves past every setting examined, matching or not, so the worker
// can call this exactly countSettings() times and see each match once.
ConfigSetting ConfigSection::getNextSetting(int sectionNumber)
{
    while (m_settingCursor < m_settings.size()) {
        const ConfigSetting &setting = m_settings.at(m_settingCursor++);
        if (setting.m_sectionId == sectionNumber)
            return setting;
    }
    return ConfigSetting();
}

// An id that is not a number counts as 0, so such a setting answers to id 0.
ConfigSetting ConfigSection::getSettingById(int settingId) const
{
    for (const ConfigSetting &setting : m_settings) {
        if (setting.getId().toInt(nullptr, 10) == settingId)
            return setting;
    }
    return ConfigSetting();
}
