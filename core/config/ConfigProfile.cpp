#include "core/config/ConfigProfile.h"

#include <optional>

ConfigProfile::ConfigProfile(Logger *logger) : m_logger(logger) {}

bool ConfigProfile::isApplicable(DeviceKinds *known) const
{
    for (const ConfigCondition &condition : m_conditions) {
        if (condition.evaluate(known) != 1)
            return false;
    }
    return true;
}

QString ConfigProfile::getTypeConditionValue() const
{
    for (const ConfigCondition &condition : m_conditions) {
        if (condition.getKey() == QLatin1String("TYPE"))
            return condition.getValue();
    }
    return QString();
}

void ConfigProfile::resetSectionIterator()
{
    m_nextSectionId = 0;
}

// The number an id stands for when it is written in the plain decimal form
// (digits only, no sign, blank or leading zero); nothing otherwise. Only such
// ids take part in the ascending walk.
static std::optional<int> plainSectionNumber(const QString &id)
{
    bool ok = false;
    const int number = id.toInt(&ok, 10);
    if (!ok || number < 0 || QString::number(number) != id)
        return std::nullopt;
    return number;
}

// Returns the section with the smallest plain number at or above the cursor
// (the first in document order among equal ids), so that calling this
// getSectionCount() times visits sections in ascending id order, skipping gaps.
ConfigSection ConfigProfile::getNextSection()
{
    int found = -1;
    int foundNumber = 0;
    for (int i = 0; i < m_sections.size(); ++i) {
        const std::optional<int> number = plainSectionNumber(m_sections.at(i).getId());
        if (!number || *number < m_nextSectionId)
            continue;
        if (found < 0 || *number < foundNumber) {
            found = i;
            foundNumber = *number;
        }
    }
    if (found < 0)
        return ConfigSection();
    m_nextSectionId = qint64(foundNumber) + 1;
    return m_sections.at(found);
}

// Only the first section bearing the number is searched, even when it lacks
// the setting; an id that is not a number counts as section 0.
ConfigSetting ConfigProfile::getSetting(int sectionNumber, int settingId) const
{
    for (const ConfigSection &section : m_sections) {
        if (section.getId().toInt(nullptr, 10) == sectionNumber)
            return section.getSettingById(settingId);
    }
    return ConfigSetting();
}
