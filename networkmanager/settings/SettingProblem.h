#pragma once

#include <QString>

// One setting that stayed wrong after the settings worker's check and fix:
// the page lists its text, marked as a required or an optional fix.
class SettingProblem
{
public:
    SettingProblem() = default;
    SettingProblem(bool isRequired, const QString &incorrectText)
        : m_isRequired(isRequired), m_incorrectText(incorrectText)
    {
    }

    bool m_isRequired = false;
    QString m_incorrectText;
};
