/*
 * Judges the validation answer in order of status, pattern and match, so a bad status hides a bad
 * pattern.
 */
#include "wizard/pages/ValidationVerdict.h"

#include <QRegularExpression>

bool ValidationVerdict::isConfigured(const QString &validationUrl)
{
    return !validationUrl.isEmpty() && validationUrl != QLatin1String("http://");
}

ValidationVerdict::Outcome ValidationVerdict::judge(int status, const QString &answer, const QString &pattern)
{
    if (status != 200)
        return Outcome::StatusNotOk;
    if (pattern.isEmpty())
        return Outcome::Passed;
    const QRegularExpression expression(pattern);
    // Tested separately because an invalid expression matches nothing and would be reported as
    // NoMatch.
    if (!expression.isValid())
        return Outcome::InvalidPattern;
    return expression.match(answer).hasMatch() ? Outcome::Passed : Outcome::NoMatch;
}
