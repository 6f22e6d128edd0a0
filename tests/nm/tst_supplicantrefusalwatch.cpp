// The supplicant's report of a lost 802.1X authentication, on the private
// system bus: a connection of the test owns the supplicant's name and sends
// its EAP signals; another one, without the name, sends the same signals as
// an impostor would.
#include "networkmanager/SupplicantRefusalWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {

const char SupplicantName[] = "fi.w1.wpa_supplicant1";

bool sendEap(QDBusConnection &bus, const QString &path, const QString &status, const QString &parameter)
{
    QDBusMessage eap =
        QDBusMessage::createSignal(path, QStringLiteral("fi.w1.wpa_supplicant1.Interface"), QStringLiteral("EAP"));
    eap << status << parameter;
    return bus.send(eap);
}

} // namespace

class TestSupplicantRefusalWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QDBusConnection supplicant =
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("supplicant"));
        QVERIFY(supplicant.isConnected());
        QVERIFY(supplicant.registerService(QString::fromLatin1(SupplicantName)));
    }

    void events_data()
    {
        QTest::addColumn<bool>("fromSupplicant");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("refused");
        const QString first = QStringLiteral("/fi/w1/wpa_supplicant1/Interfaces/0");
        const QString other = QStringLiteral("/fi/w1/wpa_supplicant1/Interfaces/7");
        QTest::newRow("failure") << true << first << "completion" << "failure" << true;
        QTest::newRow("failure on another interface") << true << other << "completion" << "failure" << true;
        QTest::newRow("success") << true << first << "completion" << "success" << false;
        QTest::newRow("started") << true << first << "started" << "" << false;
        QTest::newRow("certificate check failed") << true << first << "remote certificate verification"
                                                  << "failure" << false;
        QTest::newRow("impostor's failure") << false << first << "completion" << "failure" << false;
    }

    void events()
    {
        QFETCH(bool, fromSupplicant);
        QFETCH(QString, path);
        QFETCH(QString, status);
        QFETCH(QString, parameter);
        QFETCH(bool, refused);

        SupplicantRefusalWatch watch(nullptr);
        QSignalSpy heard(&watch, &SupplicantRefusalWatch::refused);
        QDBusConnection sender =
            fromSupplicant ? QDBusConnection(QStringLiteral("supplicant"))
                           : QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("impostor"));
        QVERIFY(sendEap(sender, path, status, parameter));
        // A failure sent afterwards by the supplicant marks the end of what
        // the watch can have heard of the first signal.
        QDBusConnection supplicant(QStringLiteral("supplicant"));
        QVERIFY(sendEap(supplicant, path, QStringLiteral("completion"), QStringLiteral("failure")));
        QVERIFY(QTest::qWaitFor([&] { return heard.size() >= 1 + (refused ? 1 : 0); }, 5000));
        QTest::qWait(200);
        QCOMPARE(heard.size(), refused ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(TestSupplicantRefusalWatch)
#include "tst_supplicantrefusalwatch.moc"
