// The authentication page's rule for device state changes, per NetworkManager
// generation, and how it reads the stage time-out option.
#include "networkmanager/NmDBus.h"
#include "wizard/pages/ActivationStages.h"

#include <QTest>

using Step = ActivationStages::Step;
Q_DECLARE_METATYPE(ActivationStages::Step)

class TestActivationStages : public QObject
{
    Q_OBJECT

private slots:
    void stateChanges_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("dot1x");
        QTest::addColumn<int>("phase");
        QTest::addColumn<uint>("state");
        QTest::addColumn<uint>("reason");
        QTest::addColumn<Step>("step");

        using namespace NmDBus;
        const int associating = ActivationStages::Associating;
        const int authenticating = ActivationStages::Authenticating;
        const int address = ActivationStages::WaitingForAddress;

        // The older generation: need-auth, IP configuration, activated.
        QTest::newRow("older: need-auth associates") << false << true << associating << Older::DeviceNeedAuth << 0u
                                                     << Step::Associated;
        QTest::newRow("older: ip-config from association")
            << false << true << associating << Older::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("older: ip-config after authentication")
            << false << true << authenticating << Older::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("older: activated")
            << false << true << address << Older::DeviceActivated << 0u << Step::Connected;
        QTest::newRow("older: failed is only logged") << false << true << authenticating << 9u << 7u << Step::Stay;

        // The newer generation authenticates while configuring; only IP
        // configuration leaves that stage.
        QTest::newRow("newer: prepare associates") << true << true << associating << Newer::DevicePrepare << 0u
                                                   << Step::Associated;
        QTest::newRow("newer: config associates") << true << true << associating << Newer::DeviceConfig << 0u
                                                  << Step::Associated;
        QTest::newRow("newer: config keeps authenticating")
            << true << true << authenticating << Newer::DeviceConfig << 0u << Step::Stay;
        QTest::newRow("newer: need-auth while secrets load")
            << true << true << authenticating << Newer::DeviceNeedAuth << Newer::ReasonNone << Step::Stay;
        QTest::newRow("newer: ip-config from association") << true << true << associating << Newer::DeviceIpConfig << 0u
                                                           << Step::AddressStage;
        QTest::newRow("newer: ip-config after authentication")
            << true << true << authenticating << Newer::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("newer: activated before IP configuration")
            << true << true << authenticating << Newer::DeviceActivated << 0u << Step::Stay;
        QTest::newRow("newer: ip-config while waiting for the address")
            << true << true << address << Newer::DeviceIpConfig << 0u << Step::Stay;
        QTest::newRow("newer: activated") << true << true << address << Newer::DeviceActivated << 0u << Step::Connected;

        // Failed: the reason, or how far the attempt got, names the culprit.
        QTest::newRow("newer: no secrets") << true << true << authenticating << Newer::DeviceFailed
                                           << Newer::ReasonNoSecrets << Step::AuthenticationFailed;
        QTest::newRow("newer: supplicant time-out after IP configuration")
            << true << true << address << Newer::DeviceFailed << Newer::ReasonSupplicantTimeout
            << Step::AuthenticationFailed;
        // Before IP configuration only an 802.1X network's authentication
        // blames the credentials for any reason.
        QTest::newRow("newer: SSID not found while associating")
            << true << true << associating << Newer::DeviceFailed << 53u << Step::AssociationFailed;
        QTest::newRow("newer: carrier lost while associating")
            << true << true << associating << Newer::DeviceFailed << 40u << Step::AssociationFailed;
        QTest::newRow("newer: 802.1X, device gone while authenticating")
            << true << true << authenticating << Newer::DeviceFailed << 36u << Step::AuthenticationFailed;
        QTest::newRow("newer: open or PSK, SSID not found while authenticating")
            << true << false << authenticating << Newer::DeviceFailed << 53u << Step::AssociationFailed;
        QTest::newRow("newer: PSK refused while authenticating")
            << true << false << authenticating << Newer::DeviceFailed << Newer::ReasonNoSecrets
            << Step::AuthenticationFailed;
        QTest::newRow("newer: DHCP failed")
            << true << true << address << Newer::DeviceFailed << 5u << Step::AddressFailed;
        QTest::newRow("newer: no stage yet") << true << true << int(ActivationStages::NoPhase) << Newer::DeviceFailed
                                             << Newer::ReasonNoSecrets << Step::Stay;
    }

    void stateChanges()
    {
        QFETCH(bool, newer);
        QFETCH(bool, dot1x);
        QFETCH(int, phase);
        QFETCH(uint, state);
        QFETCH(uint, reason);
        QFETCH(Step, step);
        QCOMPARE(ActivationStages(newer, dot1x).next(phase, state, reason), step);
    }

    // A time-out that no timer can hold counts as none.
    void timeoutOption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // 0: the default time-outs
        QTest::newRow("seconds") << "20" << 20;
        QTest::newRow("largest a timer holds") << "1431655" << 1431655;
        QTest::newRow("too large for the association timer") << "1431656" << 0;
        QTest::newRow("beyond an int") << "99999999999" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("not a number") << "soon" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void timeoutOption()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        int read = 0;
        QCOMPARE(ActivationStages::readTimeoutOption(text, &read), seconds > 0);
        QCOMPARE(read, seconds);
    }
};

QTEST_APPLESS_MAIN(TestActivationStages)
#include "tst_activationstages.moc"
