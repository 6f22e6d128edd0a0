/*
 * Decides whether one condition of a profile holds on this machine. evaluate() picks the test by
 * key: the OS and VERSION tests read the release through readRelease(), the TYPE test asks a
 * DeviceKinds which adapters are present. ConfigProfile::isApplicable() accepts only the answer 1,
 * so an undecided condition rules a profile out just as a failed one does.
 */
#include "core/config/ConfigCondition.h"

#include "core/Logger.h"
#include "core/config/DeviceKinds.h"
#include "core/OsReleaseInfo.h"

namespace {

const QString Equal = QStringLiteral("EQ");
const QString NotEqual = QStringLiteral("NE");

} // namespace

int ConfigCondition::evaluate(DeviceKinds *known) const
{
    if (m_key == QLatin1String("OS"))
        return evaluateOs();
    if (m_key == QLatin1String("VERSION"))
        return evaluateVersion();
    if (m_key == QLatin1String("TYPE"))
        return evaluateType(known);
    return -1;
}

int ConfigCondition::evaluateOs() const
{
    QString name;
    // An unreadable release gives 0 before the operator is looked at, so NE does not hold then
    // either.
    if (!readRelease(&name, nullptr))
        return 0;
    // Case is ignored for the name only; evaluateVersion() compares its texts exactly.
    const bool same = m_value.toLower() == name.toLower();
    if (m_operator == Equal)
        return same ? 1 : 0;
    if (m_operator == NotEqual)
        return same ? 0 : 1;
    return -1;
}

int ConfigCondition::evaluateVersion() const
{
    QString version;
    if (!readRelease(nullptr, &version))
        return 0;
    // EQ and NE compare texts, GT and GE numbers: "9.0" and "9" differ under EQ but satisfy GE.
    if (m_operator == Equal)
        return version == m_value ? 1 : 0;
    if (m_operator == NotEqual)
        return version == m_value ? 0 : 1;

    const bool greater = m_operator == QLatin1String("GT");
    if (!greater && m_operator != QLatin1String("GE"))
        return -1;
    bool ok = false;
    const float machine = version.toFloat(&ok);
    if (!ok) {
        log(QStringLiteral("Couldn't convert OS version to float for comparison."));
        return -1;
    }
    const float wanted = m_value.toFloat(&ok);
    if (!ok) {
        log(QStringLiteral("Couldn't convert the OS version in the config to float for comparison."));
        return -1;
    }
    // Comparisons with a not-a-number value are false, so they give 0.
    return (greater ? machine > wanted : machine >= wanted) ? 1 : 0;
}

// Only the adapter kinds NetworkManager reports count; a machine where it
// cannot be asked has none.
int ConfigCondition::evaluateType(DeviceKinds *known) const
{
    const bool wired = m_value == QLatin1String("1");
    const bool wireless = m_value == QLatin1String("2");
    const bool either = m_value == QLatin1String("5");
    if (!wired && !wireless && !either)
        return -1;
    // Value and operator are checked first, so an undecidable condition never asks for devices.
    if (m_operator != Equal && m_operator != NotEqual)
        return -1;

    DeviceKinds fresh(m_logger);
    DeviceKinds &devices = known ? *known : fresh;
    bool present = false;
    if (wired)
        present = devices.hasWired();
    else if (wireless)
        present = devices.hasWireless();
    else
        present = devices.hasWired() || devices.hasWireless();
    if (m_operator == Equal)
        return present ? 1 : 0;
    // With the value "5", NE holds only when neither kind is present.
    return present ? 0 : 1;
}

bool ConfigCondition::readRelease(QString *name, QString *version) const
{
    OsReleaseInfo info(m_logger, m_releaseFiles);
    if (!info.read())
        return false;
    if (name)
        *name = QString::fromLatin1(info.getName());
    if (version)
        *version = QString::fromLatin1(info.getVersion());
    return true;
}

void ConfigCondition::log(const QString &text) const
{
    logTo(m_logger, text);
}
