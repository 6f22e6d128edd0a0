/*
 * Converts two item texts into usable values and keeps the indexes of the profiles whose
 * conditions hold, so that a profile can be looked up by interface type.
 */
#include "core/config/NetworkItem.h"

NetworkItem::NetworkItem(Logger *logger) : m_logger(logger) {}

// Empty parts are kept: "a;;b;" gives "a", "", "b", "". A text without ";"
// (even an empty one) is the only entry.
void NetworkItem::setPreCredentialSuffix(const QString &text)
{
    m_preCredentialSuffix = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

void NetworkItem::setRegistrationBehavior(const QString &text)
{
    m_registrationBehavior = text.toInt(nullptr, 10);
}

bool NetworkItem::findApplicableProfiles(DeviceKinds *known)
{
    m_applicableProfiles.clear();
    for (int i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles.at(i).isApplicable(known))
            m_applicableProfiles.append(i);
    }
    return !m_applicableProfiles.isEmpty();
}

int NetworkItem::findProfileIndexForType(const QString &interfaceType, DeviceKinds *known)
{
    // An empty list can also mean that no profile applied last time; then the conditions are
    // evaluated again on each call.
    if (m_applicableProfiles.isEmpty())
        findApplicableProfiles(known);
    for (int index : std::as_const(m_applicableProfiles)) {
        if (m_profiles.at(index).getTypeConditionValue() == interfaceType)
            return index;
    }
    return -1;
}
