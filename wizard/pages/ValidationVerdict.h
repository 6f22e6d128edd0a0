#pragma once

#include <QString>

// Whether the answer to the validation request shows that the connection
// reaches what the network expects: the server must answer 200, and when the
// network names a pattern, the answer must contain a match for it. The
// authentication page logs and shows the outcome; only StatusNotOk reports
// to the enrollment server.
class ValidationVerdict
{
public:
    enum class Outcome {
        Passed,
        StatusNotOk,    // any status but 200 (a 404, a 500, a redirect), also no answer at all
        InvalidPattern, // the pattern does not compile
        NoMatch,        // the answer does not contain the pattern
    };

    // A network validates when its validation URL is set to more than the
    // bare scheme the configuration tool leaves in an empty field.
    static bool isConfigured(const QString &validationUrl);

    // The pattern is a case-sensitive regular expression searched for
    // anywhere in the answer; an empty pattern accepts any answer.
    static Outcome judge(int status, const QString &answer, const QString &pattern);
};
