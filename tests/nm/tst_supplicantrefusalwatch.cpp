// The supplicant's report of a lost 802.1X authentication, on the private
// system bus: the NetworkManager double has the device, the supplicant double
// owns the supplicant's name, serves one interface object per adapter and
// sends the EAP signals; another connection, without the name, sends the same
// signals as an impostor would.
#include "networkmanager/SupplicantRefusalWatch.h"
#include "support/NmDouble.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

class TestSupplicantRefusalWatch : public QObject
{
    Q_OBJECT

    QString m_device;
    QString m_ownInterface;
    QString m_otherInterface;

private slots:
    void initTestCase()
    {
        m_device = NmDouble::addEthernetDevice(QStringLiteral("eth0"), QStringLiteral("bheth0"), 50);
        m_ownInterface = NmDouble::addSupplicantInterface(QStringLiteral("bheth0"));
        // A second adapter whose name starts like the first one's.
        m_otherInterface = NmDouble::addSupplicantInterface(QStringLiteral("bheth01"));
    }

    void events_data()
    {
        QTest::addColumn<bool>("fromSupplicant");
        QTest::addColumn<bool>("ownInterface");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("refused");
        QTest::newRow("failure") << true << true << "completion" << "failure" << true;
        QTest::newRow("failure of another adapter") << true << false << "completion" << "failure" << false;
        QTest::newRow("success") << true << true << "completion" << "success" << false;
        QTest::newRow("started") << true << true << "started" << "" << false;
        QTest::newRow("certificate check failed") << true << true << "remote certificate verification"
                                                  << "failure" << false;
        QTest::newRow("impostor's failure") << false << true << "completion" << "failure" << false;
    }

    void events()
    {
        QFETCH(bool, fromSupplicant);
        QFETCH(bool, ownInterface);
        QFETCH(QString, status);
        QFETCH(QString, parameter);
        QFETCH(bool, refused);

        SupplicantRefusalWatch watch(m_device, nullptr);
        QSignalSpy heard(&watch, &SupplicantRefusalWatch::refused);
        const QString path = ownInterface ? m_ownInterface : m_otherInterface;
        if (fromSupplicant) {
            NmDouble::sendSupplicantEap(path, status, parameter);
        } else {
            QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                                                     QStringLiteral("impostor"));
            QDBusMessage eap = QDBusMessage::createSignal(path, QStringLiteral("fi.w1.wpa_supplicant1.Interface"),
                                                          QStringLiteral("EAP"));
            eap << status << parameter;
            QVERIFY(impostor.send(eap));
        }
        // A failure of the watched adapter sent afterwards by the supplicant
        // marks the end of what the watch can have heard of the first signal:
        // the signals, and the questions about them, are answered in order.
        NmDouble::sendSupplicantEap(m_ownInterface, QStringLiteral("completion"), QStringLiteral("failure"));
        QVERIFY(QTest::qWaitFor([&] { return heard.size() >= 1 + (refused ? 1 : 0); }, 10000));
        QTest::qWait(200);
        QCOMPARE(heard.size(), refused ? 2 : 1);
        for (const QList<QVariant> &signal : heard)
            QCOMPARE(signal.value(0).toString(), QStringLiteral("bheth0"));
    }
};

QTEST_GUILESS_MAIN(TestSupplicantRefusalWatch)
#include "tst_supplicantrefusalwatch.moc"
