/*
 * Checks user names and passwords, and rewrites a user name by case, a sed-like substitution rule
 * and a list of suffixes. rewriteUserName fixes the order of those steps and hands the rule to
 * applyReplacementRule, which has parseRule split it into pattern, replacement and flags;
 * joinEscapedParts glues together what was cut at an escaped slash. A rule that cannot be parsed
 * or compiled leaves the name as it was.
 */
#include "wizard/pages/CredsCheck.h"

#include "core/Logger.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

const char *const InsufficientValues = "Insufficient number of values for the regex replacement!";

} // namespace

CredsCheck::CredsCheck(Logger *logger) : m_logger(logger) {}

CredsCheck::~CredsCheck() = default;

bool CredsCheck::checkPassword(const QString &password) const
{
    return !password.isEmpty();
}

// The validator anchors the expression at both ends, so a match of only a
// part of the name does not count. An invalid pattern accepts nothing.
bool CredsCheck::validateUserName(const QString &userName, const QString &pattern)
{
    if (!m_validator) {
        if (pattern.isEmpty())
            return true;
        m_validator = new QRegularExpressionValidator(QRegularExpression(pattern), this);
    }
    if (!m_validator->regularExpression().isValid())
        return false;
    // validate() takes its text by non-const reference, hence the copy. Intermediate, a name that
    // could still grow into a match, counts as refused.
    QString text = userName;
    int position = 0;
    return m_validator->validate(text, position) == QValidator::Acceptable;
}

bool CredsCheck::hasKnownSuffix(const QString &userName, const QStringList &suffixes)
{
    // Upper case on both sides makes the comparison ignore case; an empty suffix in the list
    // matches every name.
    const QString name = userName.toUpper();
    for (const QString &suffix : suffixes) {
        if (name.endsWith(suffix.toUpper()))
            return true;
    }
    return false;
}

QString CredsCheck::rewriteUserName(const QString &userName, const QString &defaultUserName,
                                    const QStringList &suffixes, const QString &rule, int caseMode)
{
    if (userName.isEmpty())
        return defaultUserName;
    if (userName == defaultUserName)
        return userName;

    QString name = userName;
    if (caseMode == UpperCase)
        name = name.toUpper();
    else if (caseMode == LowerCase)
        name = name.toLower();
    if (!rule.isEmpty())
        name = applyReplacementRule(rule, name);
    if (!suffixes.isEmpty() && !hasKnownSuffix(name, suffixes))
        name += suffixes.first();
    return name;
}

QString CredsCheck::applyReplacementRule(const QString &rule, const QString &userName)
{
    if (rule.isEmpty())
        return userName;
    Rule parsed;
    if (!parseRule(rule, &parsed))
        return userName;

    log(QStringLiteral("Searching : "));
    log(parsed.pattern);
    log(QStringLiteral("Replacing with : "));
    log(parsed.replacement);
    parsed.replacement.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));

    const QRegularExpression expression(parsed.pattern, parsed.caseInsensitive
                                                            ? QRegularExpression::CaseInsensitiveOption
                                                            : QRegularExpression::NoPatternOption);
    if (!expression.isValid())
        return userName;

    QString name = userName;
    if (parsed.everyMatch)
        return name.replace(expression, parsed.replacement);
    const QRegularExpressionMatch match = expression.match(name);
    if (match.hasMatch())
        name.replace(match.capturedStart(), match.capturedLength(), parsed.replacement);
    return name;
}

// Use *parsed only after a true result: the flags may already be set when the split fails.
bool CredsCheck::parseRule(const QString &rule, Rule *parsed)
{
    log(QStringLiteral("Parsing Regex string : "));
    log(rule);

    QString text = rule;
    // For example, "s/@old$/@new/gi" loses "s/" here and "/gi" below, which sets both flags, and
    // "@old$/@new" then splits into two parts.
    if (text.startsWith(QLatin1String("s/")))
        text.remove(0, 2);
    if (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);

    // Flags are recognised in small letters only; the first ending that fits wins.
    if (text.endsWith(QLatin1String("/i"))) {
        text.chop(2);
        parsed->caseInsensitive = true;
    } else if (text.endsWith(QLatin1String("/gi")) || text.endsWith(QLatin1String("/ig"))) {
        text.chop(3);
        parsed->everyMatch = true;
        parsed->caseInsensitive = true;
    } else if (text.endsWith(QLatin1String("/g"))) {
        text.chop(2);
        parsed->everyMatch = true;
    } else if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    log(QStringLiteral("Stripped regex : "));
    log(text);

    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() < 2) {
        log(QString::fromLatin1(InsufficientValues));
        return false;
    }
    if (parts.size() == 2) {
        parsed->pattern = parts[0];
        parsed->replacement = parts[1];
        return true;
    }

    // Escaped slashes split the pattern or the replacement into several parts.
    int index = 0;
    // Given "a\/b/c", the parts are "a\", "b" and "c": this call joins the first two and leaves
    // index at 1, the next starts at 2 and takes "c". Removing the backslashes then gives the
    // pattern "a/b".
    bool complete = joinEscapedParts(parts, &index, &parsed->pattern);
    ++index;
    // The bounds test must come before the call, which reads parts[index] at once; it fails when
    // the pattern used up all parts.
    complete = complete && index < parts.size() && joinEscapedParts(parts, &index, &parsed->replacement);
    if (!complete) {
        log(QString::fromLatin1(InsufficientValues));
        return false;
    }
    parsed->pattern.remove(QLatin1Char('\\'));
    parsed->replacement.remove(QLatin1Char('\\'));
    log(QStringLiteral("Rebuilt match string : ") + parsed->pattern);
    log(QStringLiteral("Rebuilt replacement string : ") + parsed->replacement);
    return true;
}

// Expects *index to be valid and leaves it on the last part used, not behind it.
bool CredsCheck::joinEscapedParts(const QStringList &parts, int *index, QString *joined)
{
    *joined = parts[*index];
    while (parts[*index].endsWith(QLatin1Char('\\'))) {
        // A backslash at the very end has no part left to join.
        if (*index + 1 >= parts.size())
            return false;
        ++*index;
        *joined += QLatin1Char('/') + parts[*index];
    }
    return true;
}

void CredsCheck::log(const QString &text) const
{
    logTo(m_logger, text);
}
