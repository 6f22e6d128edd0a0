// The authentication page's verdict on the validation server's answer.
#include "wizard/pages/ValidationVerdict.h"

#include <QTest>

using Outcome = ValidationVerdict::Outcome;
// Makes the enum usable inside a QVariant, which is how the table of outcomes_data stores a column
// of this type.
Q_DECLARE_METATYPE(ValidationVerdict::Outcome)

class TestValidationVerdict : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs this with configured() by the _data suffix and runs that test once for each row.
    void configured_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("configured");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("bare scheme") << "http://" << false;
        QTest::newRow("bare scheme, other case") << "HTTP://" << true;
        QTest::newRow("bare secure scheme") << "https://" << true;
        QTest::newRow("address") << "http://check.example/" << true;
    }

    void configured()
    {
        QFETCH(QString, url);
        QFETCH(bool, configured);
        QCOMPARE(ValidationVerdict::isConfigured(url), configured);
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<Outcome>("outcome");

        const QString page = QStringLiteral("<html>Welcome to Campus Net</html>");
        QTest::newRow("200, no pattern") << 200 << QString() << QString() << Outcome::Passed;
        // The pattern is a regular expression that is searched for, not matched whole: the dot
        // stands for the "u", and "Campus N" is found in mid-text.
        QTest::newRow("200, pattern inside the answer") << 200 << page << "Camp.s N" << Outcome::Passed;
        QTest::newRow("200, pattern anchored inside a line") << 200 << page << "^<html>" << Outcome::Passed;
        QTest::newRow("200, pattern in another case") << 200 << page << "campus" << Outcome::NoMatch;
        QTest::newRow("200, pattern missing") << 200 << page << "Elsewhere" << Outcome::NoMatch;
        QTest::newRow("200, empty answer") << 200 << QString() << "Campus" << Outcome::NoMatch;
        // A pattern that does not compile has an outcome of its own, apart from one that finds
        // nothing.
        QTest::newRow("200, unclosed bracket") << 200 << page << "Camp[" << Outcome::InvalidPattern;
        // The status decides before the pattern is looked at.
        QTest::newRow("204 with the pattern in the answer") << 204 << page << "Campus" << Outcome::StatusNotOk;
        // The empty pattern, which passes with 200, does not rescue another status.
        QTest::newRow("302") << 302 << page << QString() << Outcome::StatusNotOk;
        QTest::newRow("500, invalid pattern") << 500 << page << "Camp[" << Outcome::StatusNotOk;
        // Here -1 stands for a request that got no answer.
        QTest::newRow("no answer") << -1 << QString() << QString() << Outcome::StatusNotOk;
        QTest::newRow("status 0") << 0 << QString() << QString() << Outcome::StatusNotOk;
    }

    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, pattern);
        QFETCH(Outcome, outcome);
        QCOMPARE(ValidationVerdict::judge(status, answer, pattern), outcome);
    }
};

// Nothing tested here needs an event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestValidationVerdict)
#include "tst_validationverdict.moc"
