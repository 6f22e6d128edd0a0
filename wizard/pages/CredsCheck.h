#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Logger;
class QRegularExpressionValidator;

// The rules by which the credentials page checks and normalises what the user
// types: the user name against the network's pattern, a password present, and
// the rewrite of a user name by the network's settings (a default for an empty
// name, a letter case, one sed-like substitution and the accepted suffixes).
// Made for one call of the page and thrown away.
class CredsCheck : public QObject
{
public:
    // Values of a network's pre_credential_case.
    static constexpr int UpperCase = 1;
    static constexpr int LowerCase = 2;

    explicit CredsCheck(Logger *logger);
    ~CredsCheck() override;

    bool checkPassword(const QString &password) const;
    // Whether the pattern matches the whole user name (case-sensitive). An
    // empty pattern accepts any name. The first pattern given is kept: later
    // calls on the same object are judged by it.
    bool validateUserName(const QString &userName, const QString &pattern);
    // Whether the name ends with one of the suffixes, ignoring letter case.
    static bool hasKnownSuffix(const QString &userName, const QStringList &suffixes);
    // An empty name becomes the default; the default itself stays as it is;
    // any other name gets the case, the rule and, when it has none of them,
    // the first suffix.
    QString rewriteUserName(const QString &userName, const QString &defaultUserName, const QStringList &suffixes,
                            const QString &rule, int caseMode);
    // One rule of the form "s/match/replacement/flags" ("s" and the flags
    // optional; flags i, g, gi or ig). A slash inside match or replacement is
    // written "\/". Only every-match ("g") rules expand "\1" group references.
    QString applyReplacementRule(const QString &rule, const QString &userName);

private:
    struct Rule
    {
        QString pattern;
        QString replacement;
        bool everyMatch = false;
        bool caseInsensitive = false;
    };

    // Takes the rule apart; false (and the log line) when it has no complete
    // match and replacement.
    bool parseRule(const QString &rule, Rule *parsed);
    // Joins parts[*index] with the following parts while a part ends with a
    // backslash (an escaped slash); false when that runs past the last part.
    static bool joinEscapedParts(const QStringList &parts, int *index, QString *joined);
    void log(const QString &text) const;

    QRegularExpressionValidator *m_validator = nullptr; // a child; made by the first validation with a pattern
    Logger *m_logger;                                   // not owned
};
