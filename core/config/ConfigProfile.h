#pragma once

#include "core/config/ConfigCondition.h"
#include "core/config/ConfigOption.h"
#include "core/config/ConfigSection.h"

#include <QList>
#include <QString>

#include <utility>

class DeviceKinds;
class Logger;

// One "profile" element: one way of configuring a network on a class of
// machines (chosen by its conditions), with its scripts, sections and options.
class ConfigProfile
{
public:
    explicit ConfigProfile(Logger *logger);

    bool getPreRunas() const { return m_preRunas; }
    void setPreRunas(bool value) { m_preRunas = value; }
    bool getPostRunas() const { return m_postRunas; }
    void setPostRunas(bool value) { m_postRunas = value; }
    int getShowPreCreds() const { return m_showPreCreds; }
    void setShowPreCreds(int value) { m_showPreCreds = value; }
    QString getName() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    QString getPreTransitionScript() const { return m_preTransitionScript; }
    void setPreTransitionScript(const QString &value) { m_preTransitionScript = value; }
    QString getPostTransitionScript() const { return m_postTransitionScript; }
    void setPostTransitionScript(const QString &value) { m_postTransitionScript = value; }

    void addSection(ConfigSection section) { m_sections.append(std::move(section)); }
    void addOption(ConfigOption option) { m_options.append(std::move(option)); }
    void addCondition(ConfigCondition condition) { m_conditions.append(std::move(condition)); }

    int getSectionCount() const { return int(m_sections.size()); }
    int getConditionCount() const { return int(m_conditions.size()); }
    // The index must lie between 0 and getConditionCount() - 1.
    ConfigCondition getCondition(int index) const { return m_conditions.at(index); }
    QString getOptionValue(const QString &id) const { return findOptionValue(m_options, id); }

    // Whether every condition holds for this machine (a profile without
    // conditions applies). Stops at the first condition that does not hold.
    // Given DeviceKinds answer the TYPE conditions; without, each asks afresh.
    bool isApplicable(DeviceKinds *known = nullptr) const;
    // The value of the first "TYPE" condition; empty when there is none.
    QString getTypeConditionValue() const;

    void resetSectionIterator();
    ConfigSection getNextSection();
    ConfigSetting getSetting(int sectionNumber, int settingId) const;

private:
    bool m_preRunas = false;
    bool m_postRunas = false;
    int m_showPreCreds = -1;
    QString m_name;
    QString m_preTransitionScript;
    QString m_postTransitionScript;
    QList<ConfigSection> m_sections;
    QList<ConfigOption> m_options;
    QList<ConfigCondition> m_conditions;
    // The next section number to look for. Wider than the ids so that the
    // step past the largest possible id cannot overflow.
    qint64 m_nextSectionId = 0;
    [[maybe_unused]] Logger *m_logger; // not owned; for the evaluation of the conditions
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(ConfigProfile, Q_RELOCATABLE_TYPE);
