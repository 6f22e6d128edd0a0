/*
 * Turns the registration server's status into a yes or no and into a message.
 */
#include "wizard/pages/RegistrationVerdict.h"

namespace {

constexpr int Unauthorized = 401;

} // namespace

bool RegistrationVerdict::isRegistered(int behaviour, int status)
{
    // A status of 500 fails behaviour 1 but passes with any other value.
    return behaviour == RequiresSuccess ? status == 200 : status != Unauthorized;
}

QString RegistrationVerdict::handOverText(int status, const QString &reasonPhrase, const QString &refusalText)
{
    // Without a refusal text, a 401 falls through to the reason phrase followed by "(401)".
    if (status == Unauthorized && !refusalText.isEmpty())
        return refusalText;
    if (status >= 1 && status <= 600)
        return reasonPhrase + QStringLiteral(" (") + QString::number(status) + QStringLiteral(")");
    return QStringLiteral("Unable to contact the server.");
}
