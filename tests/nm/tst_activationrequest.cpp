// The newer generation's activation request against the NetworkManager double:
// how often a refused request goes out, when the connection is looked up by
// uuid, what the log says, and that nothing blocks meanwhile. The pause after
// a refusal is shortened to 1 ms.
#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/ActivationRequest.h"
#include "support/NmDouble.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Service = NmDouble::Service;

// Drives ActivationRequest against the NetworkManager double and judges it from the calls the
// double recorded, the signals it emitted and the lines in its log. Each test builds its own
// Logger, Configuration and request, scripts refusals or delays in the double first, and then
// starts the request and runs the event loop until a signal or log line appears. The device and
// saved connection are registered once and shared, while recorded calls are cleared before every
// data row. The rows pin down one schedule: a look-up by uuid after every fifth refusal, and a
// final failure at the 31st.
class TestActivationRequest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the log files across all tests and rows, so each run's Logger gets a file name of
    // its own in the shared directory.
    int m_runs = 0;
    QString m_device;
    QString m_connection;

    // Counts calls since init() last cleared the record, so a result covers the current data row
    // only.
    static int calls(const char *method)
    {
        return NmDouble::calls(Service::Manager, QString::fromLatin1(method)).size();
    }

    // Queues one failure per iteration, so the count must match what the test will use up. Tests
    // call it before start(), or the first request could be answered normally.
    static void refuseNext(const char *method, int times)
    {
        for (int i = 0; i < times; ++i)
            NmDouble::failNext(Service::Manager, QString::fromLatin1(method),
                               QStringLiteral("org.freedesktop.NetworkManager.UnknownConnection"),
                               QStringLiteral("refused"));
    }

private slots:
    void initTestCase()
    {
        m_device = NmDouble::addEthernetDevice(QStringLiteral("eth0"), QStringLiteral("nosuch0"), 30);
        NmDouble::SettingsMap settings;
        // This uuid is the one the rows search for; "nosuch-uuid" in the tables matches no saved
        // connection.
        settings["connection"] = {{"id", "Campus"}, {"type", "802-3-ethernet"}, {"uuid", "campus-uuid"}};
        m_connection = NmDouble::addSavedConnection(Service::Manager, settings);
    }

    // Qt Test runs this before every data row, not just once per test function, which is what lets
    // the rows compare exact call counts.
    void init() { NmDouble::clearCalls(Service::Manager); }

    // Refusals injected, or a session path the connection no longer has
    // (the double refuses it until a look-up by uuid finds the saved one).
    void refusals_data()
    {
        QTest::addColumn<bool>("stalePath");
        QTest::addColumn<int>("injected");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("accepted at once") << false << 0 << "campus-uuid" << 1 << 0 << true;
        QTest::newRow("four refusals, no look-up") << false << 4 << "campus-uuid" << 5 << 4 << true;
        // Refusals 5 and 10 each trigger a look-up, and the eleventh request is accepted.
        QTest::newRow("ten refusals, two look-ups") << false << 10 << "campus-uuid" << 11 << 10 << true;
        QTest::newRow("refused for good") << false << 31 << "campus-uuid" << 31 << 31 << false;
        // Nothing is injected here: the double refuses the stale path five times, the look-up then
        // supplies the saved path, and the sixth request succeeds.
        QTest::newRow("stale path, found by uuid") << true << 0 << "campus-uuid" << 6 << 5 << true;
        QTest::newRow("stale path, unknown uuid") << true << 0 << "nosuch-uuid" << 31 << 31 << false;
    }

    // Checks each row three ways: the finished signal, the calls that reached the double, and the
    // log. A change to the retry schedule has to be carried into the table and into the divisor
    // and index used below.
    void refusals()
    {
        QFETCH(bool, stalePath);
        QFETCH(int, injected);
        QFETCH(QString, uuid);
        QFETCH(int, requests);
        QFETCH(int, refusals);
        QFETCH(bool, accepted);

        // Declared before the configuration and the request that hold its address, so it is
        // destroyed after them.
        Logger logger(m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)));
        Configuration configuration(&logger);
        const QString stale = QStringLiteral("/org/freedesktop/NetworkManager/Settings/999");
        configuration.setNewConnectionPath(stalePath ? stale : m_connection);
        configuration.setDevicePath(m_device);
        configuration.setConnectionUuid(uuid);
        refuseNext("ActivateConnection", injected);

        ActivationRequest request(&logger, nullptr);
        request.setPauseMs(1);
        QSignalSpy finished(&request, &ActivationRequest::finished);
        request.start(&configuration);
        // The first request is on its way, not answered yet.
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(10000));
        // Keeps the event loop running a little longer, so that a second finished signal or a
        // surplus request would show up in the counts below.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), accepted);

        const bool found = uuid == QLatin1String("campus-uuid");
        const QList<NmDouble::Call> sent = NmDouble::calls(Service::Manager, QStringLiteral("ActivateConnection"));
        QCOMPARE(sent.size(), requests);
        // Integer division gives the completed groups of five: 4 refusals give 0 look-ups, 10 give
        // 2, and 31 give 6.
        const int lookUps = refusals / 5;
        QCOMPARE(calls("GetConnectionByUuid"), lookUps);
        for (int i = 0; i < sent.size(); ++i) {
            // Indexes 0 to 4 are the requests before the first look-up. From index 5 on the path
            // must be the saved one, unless the uuid was unknown, in which case the stale path
            // stays to the end.
            const bool staleStill = stalePath && !(found && i >= 5);
            QCOMPARE(sent[i].arguments.value(0).value<QDBusObjectPath>().path(), staleStill ? stale : m_connection);
            QCOMPARE(sent[i].arguments.value(1).value<QDBusObjectPath>().path(), m_device);
        }

        const QStringList lines = logger.getLines();
        QCOMPARE(lines.filter(QStringLiteral("Issuing connect request..  Connect path : ")).size(), requests);
        QCOMPARE(lines.filter(QStringLiteral("Using device : ") + m_device).size(), requests);
        // Matches refused activation requests only. A failed look-up logs "Error was : ", which
        // does not contain this text, and is counted separately below.
        QCOMPARE(lines.filter(QStringLiteral("Error : ")).size(), refusals);
        const QString injectedRefusal =
            QStringLiteral("Error : refused   Name : org.freedesktop.NetworkManager.UnknownConnection");
        // In the stale-path rows this expects 0, because those refusals come from the double
        // itself and not from refuseNext().
        QCOMPARE(lines.filter(injectedRefusal).size(), injected);
        QCOMPARE(lines.filter(QStringLiteral("nm-applet error while trying to connect.  Will scan for correct network "
                                             "to use."))
                     .size(),
                 lookUps);
        QCOMPARE(lines.filter(QStringLiteral("Looking for connection with UUID of : ") + uuid).size(), lookUps);
        // A successful look-up logs the saved path even when the request was already using it, so
        // the ten-refusals row expects two such lines.
        QCOMPARE(lines.filter(QStringLiteral("Result : ") + m_connection).size(), found ? lookUps : 0);
        QCOMPARE(lines.filter(QStringLiteral("Error finding new connection!  Error was : ")).size(),
                 found ? 0 : lookUps);
        QCOMPARE(lines.filter(QStringLiteral("Request to start connection was a success.")).size(), accepted ? 1 : 0);
    }

    // Stopped while a request is out, during the pause or while looking up:
    // nothing more is sent and no answer is reported.
    void stop_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QString>("delayed"); // the method whose answer is slow
        QTest::addColumn<QString>("stopAt");  // the log line after which to stop
        QTest::newRow("while the request is out") << 0 << "ActivateConnection" << "Using device : ";
        QTest::newRow("during the pause") << 1 << "" << "Error : refused";
        QTest::newRow("while looking up") << 5 << "GetConnectionByUuid" << "Looking for connection with UUID";
    }

    // Uses a log line as the signal that the request has reached the wanted state, then stops it
    // there and watches for anything that still happens.
    void stop()
    {
        QFETCH(int, refusals);
        QFETCH(QString, delayed);
        QFETCH(QString, stopAt);

        Logger logger(m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)));
        Configuration configuration(&logger);
        configuration.setNewConnectionPath(m_connection);
        configuration.setDevicePath(m_device);
        configuration.setConnectionUuid(QStringLiteral("campus-uuid"));
        refuseNext("ActivateConnection", refusals);
        // Holds the answer back for half a second, so the call is still pending when stop() runs.
        if (!delayed.isEmpty())
            NmDouble::delayNext(Service::Manager, delayed, 0.5);

        ActivationRequest request(&logger, nullptr);
        // The row with one refusal has to be stopped inside the pause. At 1 ms the next request
        // could go out before stop() is reached, so that row pauses for 300 ms.
        request.setPauseMs(refusals == 1 ? 300 : 1);
        QSignalSpy finished(&request, &ActivationRequest::finished);
        request.start(&configuration);
        QVERIFY(QTest::qWaitFor([&] { return !logger.getLines().filter(stopAt).isEmpty(); }, 5000));
        request.stop();
        // Outlasts both the 300 ms pause and the 500 ms delayed answer, so a leftover timer or
        // late reply would have acted by now.
        QTest::qWait(800);
        // With 0 or 1 refusals exactly one request was sent, and with 5 the look-up follows the
        // fifth, so no sixth may appear.
        QCOMPARE(calls("ActivateConnection"), qMax(refusals, 1));
        QCOMPARE(finished.size(), 0);
        // The delayed look-up does get its answer during the wait; this shows that the answer was
        // dropped and not processed.
        QCOMPARE(logger.getLines().filter(QStringLiteral("Result : ")).size(), 0);
    }

    // NetworkManager answers the request or the look-up only after 3 s: the
    // question gives up after the call's time-out (shortened to 300 ms),
    // counts as refused and is asked again until an answer comes in time.
    // What ended the slow question is read from the log: the call's own
    // time-out (NoReply), not the late answer, which the bus's 25 s would
    // have waited for.
    void unansweredCalls_data()
    {
        QTest::addColumn<int>("refusals"); // before the slow question
        QTest::addColumn<QString>("slow");
        QTest::addColumn<QString>("gaveUp"); // the log line of the slow question's end
        QTest::newRow("activation request") << 0 << "ActivateConnection" << "Error : ";
        QTest::newRow("look-up by uuid") << 5 << "GetConnectionByUuid" << "Error finding new connection!";
    }

    void unansweredCalls()
    {
        QFETCH(int, refusals);
        QFETCH(QString, slow);
        QFETCH(QString, gaveUp);
        Logger logger(m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)));
        Configuration configuration(&logger);
        configuration.setNewConnectionPath(m_connection);
        configuration.setDevicePath(m_device);
        configuration.setConnectionUuid(QStringLiteral("campus-uuid"));
        refuseNext("ActivateConnection", refusals);
        // Delays only the next call of that method, so a repeated question can be answered within
        // the time-out.
        NmDouble::delayNext(Service::Manager, slow, 3.0);

        ActivationRequest request(&logger, nullptr);
        request.setPauseMs(1);
        request.setCallTimeoutMs(300);
        QSignalSpy finished(&request, &ActivationRequest::finished);
        request.start(&configuration);
        QVERIFY(finished.wait(20000));
        QVERIFY(finished.at(0).at(0).toBool());
        const QStringList lines = logger.getLines();
        const QString noReply = QStringLiteral("Name : org.freedesktop.DBus.Error.NoReply");
        // Returns the index of the first line holding both texts, or the line count if there is
        // none. A missing time-out line therefore fails the "less than" check below instead of
        // passing by accident. The cast keeps both returns the same type, as the lambda's deduced
        // return type requires.
        const auto firstAt = [&lines](const QString &text, const QString &name) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines[i].contains(text) && lines[i].contains(name))
                    return i;
            }
            return int(lines.size());
        };
        QVERIFY2(firstAt(gaveUp, noReply)
                     < firstAt(QStringLiteral("Request to start connection was a success."), QString()),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The time-out is logged with other text, so it does not add to the injected refusals
        // counted here.
        QCOMPARE(lines.filter(QStringLiteral("Error : refused")).size(), refusals);
        // A lower bound, not an exact count: after five refusals and a look-up that timed out, for
        // instance, at least a sixth request must have followed.
        QVERIFY(calls("ActivateConnection") > refusals);
    }

    // The look-up alone, as after a failed address stage.
    void lookUpByUuid_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("found");
        QTest::newRow("found") << "campus-uuid" << true;
        QTest::newRow("unknown") << "nosuch-uuid" << false;
    }

    // Both rows expect lookedUp, so the signal means the look-up has ended, not that it succeeded.
    // The outcome is read from the configuration's path.
    void lookUpByUuid()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, found);
        Logger logger(m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)));
        Configuration configuration(&logger);
        // A placeholder that differs from the saved path, so an overwritten path and an untouched
        // one can be told apart.
        configuration.setNewConnectionPath(QStringLiteral("/old"));
        configuration.setConnectionUuid(uuid);
        ActivationRequest request(&logger, nullptr);
        QSignalSpy lookedUp(&request, &ActivationRequest::lookedUp);
        request.lookUpByUuid(&configuration);
        // The answer must arrive through the event loop; a blocking look-up would already have
        // emitted the signal here.
        QCOMPARE(lookedUp.size(), 0);
        QVERIFY(lookedUp.wait(5000));
        // A failed look-up must leave the previous path in place and not clear it.
        QCOMPARE(configuration.getNewConnectionPath(), found ? m_connection : QStringLiteral("/old"));
        QCOMPARE(calls("ActivateConnection"), 0);
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the waits above need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestActivationRequest)
#include "tst_activationrequest.moc"
