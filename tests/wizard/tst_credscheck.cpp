// The user-name rules as one table: substitution rules (flags, escaped
// slashes, group references, incomplete rules), the rewrite order (default
// name, case, rule, suffix), suffix matching and pattern validation.
#include "core/Logger.h"
#include "wizard/pages/CredsCheck.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the user-name functions of CredsCheck over one table, and its password check apart from it.
// The call column of a row selects the function; rules() passes it the columns it takes, compares
// the returned text and then checks whether the log holds the line below. Columns that a function
// does not take are filled with "", none or 0. The expected texts therefore fix both the result of
// each step and the order in which a rewrite applies them.
const QString Insufficient = QStringLiteral("Insufficient number of values for the regex replacement!");

} // namespace

class TestCredsCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("call");      // rule, rewrite or validate
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rule");      // the substitution rule, or the pattern for validate
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QStringList>("suffixes");
        QTest::addColumn<int>("caseMode");
        QTest::addColumn<QString>("expected");  // for validate: "accepted" or "rejected"
        QTest::addColumn<bool>("insufficient"); // the insufficient-values log line

        const QStringList none;
        const QStringList staffGuest = {QStringLiteral("_staff"), QStringLiteral("_guest")};

        // Substitution rules.
        QTest::newRow("first match, empty replacement")
            << "rule" << "user.guest" << R"(s/\..*$//)" << "" << none << 0 << "user" << false;
        // The name has two dots so that the g flag shows: with it both are replaced (a_b_c),
        // without it, in the next row, only the first (a_b.c).
        QTest::newRow("every match") << "rule" << "a.b.c" << R"(s/\./_/g)" << "" << none << 0 << "a_b_c" << false;
        QTest::newRow("first match only") << "rule" << "a.b.c" << R"(s/\./_/)" << "" << none << 0 << "a_b.c" << false;
        // The lower-case x comes first and is the one replaced; a case-sensitive search would skip
        // it and give axby.
        QTest::newRow("first match, any case") << "rule" << "axbX" << "s/X/y/i" << "" << none << 0 << "aybX" << false;
        QTest::newRow("every match, any case (gi)") << "rule" << "aXbx" << "s/x/y/gi" << "" << none << 0 << "ayby"
                                                    << false;
        QTest::newRow("every match, any case (ig)") << "rule" << "aXbx" << "s/x/y/ig" << "" << none << 0 << "ayby"
                                                    << false;
        QTest::newRow("a flag in capitals is no flag: first match, case-sensitive")
            << "rule" << "aXbx" << "s/x/y/G" << "" << none << 0 << "aXby" << false;
        QTest::newRow("group reference expanded") << "rule" << "user" << R"(s/^(.*)$/\1-x/g)" << "" << none << 0
                                                  << "user-x" << false;
        // The same rule as in the row above but without g: \1 is then inserted as typed, so a rule
        // that uses groups needs the g flag.
        QTest::newRow("first-match replacement is literal")
            << "rule" << "user" << R"(s/^(.*)$/\1-x/)" << "" << none << 0 << R"(\1-x)" << false;
        // The replacement is two backslashes, and the slash after them still ends it: the pair
        // stands for one backslash and does not escape the slash.
        QTest::newRow("doubled backslash becomes one")
            << "rule" << "a.b" << R"(s/\./\\/)" << "" << none << 0 << R"(a\b)" << false;
        // Splitting at every slash would cut the pattern after "a\"; the pieces have to be joined
        // again to a/b, which turns xa/by into xcy.
        QTest::newRow("escaped slash in the pattern") << "rule" << "xa/by" << R"(s/a\/b/c/)" << "" << none << 0
                                                      << "xcy" << false;
        QTest::newRow("escaped slash in the replacement")
            << "rule" << "xay" << R"(s/a/b\/c/)" << "" << none << 0 << "xb/cy" << false;
        QTest::newRow("without the leading s") << "rule" << "a.b" << R"(/\./_/)" << "" << none << 0 << "a_b"
                                               << false;
        QTest::newRow("no match leaves the name") << "rule" << "user" << "s/z/y/" << "" << none << 0 << "user"
                                                  << false;
        // Unlike an incomplete rule, a complete one with a broken pattern leaves no
        // insufficient-values line.
        QTest::newRow("invalid pattern leaves the name") << "rule" << "us(er" << "s/(/x/g" << "" << none << 0
                                                         << "us(er" << false;
        QTest::newRow("one part") << "rule" << "user" << "abc" << "" << none << 0 << "user" << true;
        QTest::newRow("s and one part") << "rule" << "user" << "s/abc" << "" << none << 0 << "user" << true;
        // There are enough slashes for a full rule, but the escaped ones join everything into the
        // pattern a/b/c and nothing is left for the replacement.
        QTest::newRow("pattern takes every part, no replacement")
            << "rule" << "a/b/c" << R"(s/a\/b\/c/)" << "" << none << 0 << "a/b/c" << true;
        QTest::newRow("last part escaped, joining would run past the end")
            << "rule" << "a/b/c" << R"(s/a\/b\/c\/)" << "" << none << 0 << "a/b/c" << true;

        // The rewrite, in its order.
        QTest::newRow("empty name takes the default, nothing else")
            << "rewrite" << "" << R"(s/k/K/g)" << "kiosk01" << staffGuest << 1 << "kiosk01" << false;
        QTest::newRow("empty name, no default") << "rewrite" << "" << "" << "" << staffGuest << 0 << "" << false;
        // Each step would have changed the name: upper case gives KIOSK01, and the missing suffix
        // would make it KIOSK01_staff.
        QTest::newRow("the default name is left alone")
            << "rewrite" << "kiosk01" << R"(s/k/K/g)" << "kiosk01" << staffGuest << 1 << "kiosk01" << false;
        QTest::newRow("known suffix in another case") << "rewrite" << "user_STAFF" << "" << "" << staffGuest << 0
                                                      << "user_STAFF" << false;
        QTest::newRow("first suffix appended") << "rewrite" << "user" << "" << "" << staffGuest << 0 << "user_staff"
                                               << false;
        QTest::newRow("upper case") << "rewrite" << "Alice" << "" << "" << none << 1 << "ALICE" << false;
        QTest::newRow("lower case") << "rewrite" << "Alice" << "" << "" << none << 2 << "alice" << false;
        QTest::newRow("other case modes keep the case") << "rewrite" << "Alice" << "" << "" << none << 3 << "Alice"
                                                        << false;
        QTest::newRow("case before rule before suffix")
            << "rewrite" << "Alice@Example.EDU" << R"(s/@.*$//)" << "" << QStringList{"@example.edu"} << 2
            << "alice@example.edu" << false;
        // A rewrite does not recognise its own earlier result, so a caller that repeats it gets
        // the prefix once more each time.
        QTest::newRow("a prefixing rule applies on every rewrite")
            << "rewrite" << "ad-alice" << R"(s/^/ad-/)" << "" << none << 0 << "ad-ad-alice" << false;

        // Validation.
        QTest::newRow("whole name must match") << "validate" << "user1" << "[a-z]+" << "" << none << 0 << "rejected"
                                               << false;
        QTest::newRow("case-sensitive pattern") << "validate" << "USER" << "[a-z]+" << "" << none << 0 << "rejected"
                                                << false;
        QTest::newRow("matching name") << "validate" << "user" << "[a-z]+" << "" << none << 0 << "accepted" << false;
        // An empty pattern means no restriction; matched as an expression against the whole name,
        // it would accept only an empty one.
        QTest::newRow("no pattern accepts any name") << "validate" << "any name!" << "" << "" << none << 0
                                                     << "accepted" << false;
        // A broken pattern is strict here, whereas a broken substitution rule lets the name
        // through unchanged.
        QTest::newRow("invalid pattern accepts nothing") << "validate" << "user" << "[a-z" << "" << none << 0
                                                         << "rejected" << false;
    }

    void rules()
    {
        QFETCH(QString, call);
        QFETCH(QString, name);
        QFETCH(QString, rule);
        QFETCH(QString, defaultName);
        QFETCH(QStringList, suffixes);
        QFETCH(int, caseMode);
        QFETCH(QString, expected);
        QFETCH(bool, insufficient);

        // Built anew for each row, because rows that follow an insufficient rule expect its line
        // to be absent.
        Logger logger(m_dir.filePath(QStringLiteral("credscheck.log")));
        CredsCheck check(&logger);
        QString result;
        if (call == QLatin1String("rule"))
            result = check.applyReplacementRule(rule, name);
        else if (call == QLatin1String("rewrite"))
            result = check.rewriteUserName(name, defaultName, suffixes, rule, caseMode);
        else
            result = check.validateUserName(name, rule) ? QStringLiteral("accepted") : QStringLiteral("rejected");
        QCOMPARE(result, expected);
        QCOMPARE(logger.getLines().contains(Insufficient), insufficient);
    }

    // Only emptiness counts: a single space is a password and is not trimmed away. The check works
    // without a logger.
    void passwords()
    {
        CredsCheck check(nullptr);
        QVERIFY(!check.checkPassword(QString()));
        QVERIFY(check.checkPassword(QStringLiteral(" ")));
    }
};

QTEST_GUILESS_MAIN(TestCredsCheck)
#include "tst_credscheck.moc"
