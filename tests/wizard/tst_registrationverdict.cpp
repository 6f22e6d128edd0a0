// The configuration page's verdict on the registration server's answer and
// the text a refused registration hands to the credentials page.
#include "wizard/pages/RegistrationVerdict.h"

#include <QTest>

// Checks two static functions of RegistrationVerdict as pure functions, with no server or window
// involved. Qt Test runs each slot once per row of the slot with the same name plus _data, and
// QFETCH reads the columns back by name and type, so those must match between the two. No state
// passes from one row to the next.
class TestRegistrationVerdict : public QObject
{
    Q_OBJECT

private slots:
    void registered_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("registered");

        // Under behaviour 1 the expected verdict is true for 200 alone; even 201 counts as not
        // registered.
        QTest::newRow("1: 200") << 1 << 200 << true;
        QTest::newRow("1: 201") << 1 << 201 << false;
        QTest::newRow("1: 302") << 1 << 302 << false;
        QTest::newRow("1: 401") << 1 << 401 << false;
        QTest::newRow("1: unreachable") << 1 << -1 << false;
        // Under behaviour 0 the test turns round: 401 alone refuses, so 500, -1 and 0 all pass as
        // registered.
        QTest::newRow("0: 200") << 0 << 200 << true;
        QTest::newRow("0: 500") << 0 << 500 << true;
        QTest::newRow("0: 403") << 0 << 403 << true;
        QTest::newRow("0: 401") << 0 << 401 << false;
        QTest::newRow("0: unreachable") << 0 << -1 << true;
        QTest::newRow("0: no status") << 0 << 0 << true;
        // Values other than 0 and 1 are expected to follow the rule for 0: 2 with 401 refuses, -1
        // with 404 passes.
        QTest::newRow("2: 401") << 2 << 401 << false;
        QTest::newRow("absent (-1): 404") << -1 << 404 << true;
    }

    void registered()
    {
        QFETCH(int, behaviour);
        QFETCH(int, status);
        QFETCH(bool, registered);
        QCOMPARE(RegistrationVerdict::isRegistered(behaviour, status), registered);
    }

    void handOverText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reasonPhrase");
        QTest::addColumn<QString>("refusalText");
        QTest::addColumn<QString>("text");

        // The placeholder must come back unexpanded.
        QTest::newRow("401 with the refusal text") << 401 << "Unauthorized" << "Not for you, ${USER_NAME}."
                                                   << "Not for you, ${USER_NAME}.";
        QTest::newRow("401 without it") << 401 << "Unauthorized" << "" << "Unauthorized (401)";
        QTest::newRow("302 ignores the refusal text") << 302 << "Found" << "Not for you." << "Found (302)";
        // Statuses 1 to 600 give the phrase and the number; an empty phrase still leaves the
        // leading space.
        QTest::newRow("lowest status") << 1 << "" << "" << " (1)";
        QTest::newRow("highest status") << 600 << "Odd" << "" << "Odd (600)";
        QTest::newRow("above 600") << 601 << "Odd" << "" << "Unable to contact the server.";
        QTest::newRow("no status") << 0 << "" << "" << "Unable to contact the server.";
        QTest::newRow("unreachable") << -1 << "" << "Not for you." << "Unable to contact the server.";
    }

    void handOverText()
    {
        QFETCH(int, status);
        QFETCH(QString, reasonPhrase);
        QFETCH(QString, refusalText);
        QFETCH(QString, text);
        QCOMPARE(RegistrationVerdict::handOverText(status, reasonPhrase, refusalText), text);
    }
};

QTEST_APPLESS_MAIN(TestRegistrationVerdict)
#include "tst_registrationverdict.moc"
