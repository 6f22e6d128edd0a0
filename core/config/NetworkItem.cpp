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
