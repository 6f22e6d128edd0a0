// The authentication page's rule for device state changes, per NetworkManager
// generation, and how it reads the stage time-out option.
#include "networkmanager/NmDBus.h"
#include "wizard/pages/ActivationStages.h"

#include <QTest>

using Step = ActivationStages::Step;
// Lets Step travel through QTest's data table, which stores values by meta type; addColumn<Step>
// and QFETCH(Step, ...) would not compile without it.
Q_DECLARE_METATYPE(ActivationStages::Step)

class TestActivationStages : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one call of next(): the first three columns build the ActivationStages, the next
    // three are its arguments, and the last is the expected step. Values must be streamed in this
    // order and with exactly these types, which is why the literals carry a u.
    void stateChanges_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("dot1x");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<int>("phase");
        QTest::addColumn<uint>("state");
        QTest::addColumn<uint>("reason");
        QTest::addColumn<Step>("step");

        using namespace NmDBus;
        // Copied into int because the phase column is an int and QTest refuses a streamed value of
        // another type; the NoPhase row casts for the same reason.
        const int associating = ActivationStages::Associating;
        const int authenticating = ActivationStages::Authenticating;
        const int address = ActivationStages::WaitingForAddress;

        // The older generation: need-auth, IP configuration, activated.
        QTest::newRow("older: need-auth associates")
            << false << true << false << associating << Older::DeviceNeedAuth << 0u << Step::Associated;
        QTest::newRow("older: ip-config from association")
            << false << true << false << associating << Older::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("older: ip-config after authentication")
            << false << true << true << authenticating << Older::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("older: activated")
            << false << true << true << address << Older::DeviceActivated << 0u << Step::Connected;
        // The older generation stays put on a failure, whereas the newer one's DeviceFailed rows
        // below name a failed step as soon as a phase has begun.
        QTest::newRow("older: failed is only logged")
            << false << true << true << authenticating << 9u << 7u << Step::Stay;

        // The newer generation authenticates while configuring; only IP
        // configuration leaves that stage.
        QTest::newRow("newer: prepare associates")
            << true << true << false << associating << Newer::DevicePrepare << 0u << Step::Associated;
        QTest::newRow("newer: config associates")
            << true << true << false << associating << Newer::DeviceConfig << 0u << Step::Associated;
        QTest::newRow("newer: config keeps authenticating")
            << true << true << true << authenticating << Newer::DeviceConfig << 0u << Step::Stay;
        QTest::newRow("newer: need-auth while secrets load")
            << true << true << true << authenticating << Newer::DeviceNeedAuth << Newer::ReasonNone << Step::Stay;
        QTest::newRow("newer: ip-config from association")
            << true << true << false << associating << Newer::DeviceIpConfig << 0u << Step::AddressStage;
        QTest::newRow("newer: ip-config after authentication")
            << true << true << true << authenticating << Newer::DeviceIpConfig << 0u << Step::AddressStage;
        // Activated counts as Connected from the address phase alone. Here the phase is still
        // authenticating, so the step is Stay; the "newer: activated" row differs in its phase and
        // gives Connected.
        QTest::newRow("newer: activated before IP configuration")
            << true << true << true << authenticating << Newer::DeviceActivated << 0u << Step::Stay;
        QTest::newRow("newer: ip-config while waiting for the address")
            << true << true << true << address << Newer::DeviceIpConfig << 0u << Step::Stay;
        QTest::newRow("newer: activated")
            << true << true << true << address << Newer::DeviceActivated << 0u << Step::Connected;

        // Failed: the reason, or how far the attempt got, names the culprit.
        QTest::newRow("newer: no secrets") << true << true << true << authenticating << Newer::DeviceFailed
                                           << Newer::ReasonNoSecrets << Step::AuthenticationFailed;
        // A supplicant reason blames the credentials even though the address stage has been
        // reached. The next row has the same phase with reason 5, and there the phase decides:
        // AddressFailed.
        QTest::newRow("newer: supplicant time-out after IP configuration")
            << true << true << true << address << Newer::DeviceFailed << Newer::ReasonSupplicantTimeout
            << Step::AuthenticationFailed;
        QTest::newRow("newer: DHCP failed")
            << true << true << true << address << Newer::DeviceFailed << 5u << Step::AddressFailed;
        // Without a phase even a credentials reason is ignored, so a failure reported before the
        // attempt has begun does not end it.
        QTest::newRow("newer: no stage yet") << true << true << true << int(ActivationStages::NoPhase)
                                             << Newer::DeviceFailed << Newer::ReasonNoSecrets << Step::Stay;
        // A wired 802.1X port has its link: while it authenticates, any
        // reason but the link's own blames the credentials; an open or PSK
        // port does not.
        QTest::newRow("wired 802.1X: unknown reason while authenticating")
            << true << true << true << authenticating << Newer::DeviceFailed << 1u << Step::AuthenticationFailed;
        // Differs from the row above in its reason alone: a removed device is the link's fault, so
        // the credentials are not blamed.
        QTest::newRow("wired 802.1X: device gone while authenticating")
            << true << true << true << authenticating << Newer::DeviceFailed << Newer::ReasonDeviceRemoved
            << Step::AssociationFailed;
        QTest::newRow("wired 802.1X: carrier lost while authenticating")
            << true << true << true << authenticating << Newer::DeviceFailed << Newer::ReasonCarrier
            << Step::AssociationFailed;
        QTest::newRow("wired, no 802.1X: carrier lost while authenticating")
            << true << false << true << authenticating << Newer::DeviceFailed << Newer::ReasonCarrier
            << Step::AssociationFailed;
        // Wi-Fi has not found the network yet while it prepares and
        // configures: only a secrets or supplicant reason blames the
        // credentials, in either stage.
        const uint wifiReasons[] = {Newer::ReasonSsidNotFound, Newer::ReasonCarrier, Newer::ReasonDeviceRemoved, 1u,
                                    4u, 6u, 12u};
        // Seven reasons in two phases make 14 rows. The phase must make no difference here, unlike
        // on a wired 802.1X port, where reason 1 while authenticating blames the credentials.
        for (const int phase : {associating, authenticating}) {
            for (const uint reason : wifiReasons) {
                QTest::addRow("Wi-Fi 802.1X: reason %u in phase %d", reason, phase)
                    << true << true << false << phase << Newer::DeviceFailed << reason << Step::AssociationFailed;
            }
            // Relies on the credentials reasons being consecutive numbers, both ends included. In
            // NetworkManager's numbering they run from 7 to 11, so the 6 and 12 in the list above
            // test the values just outside.
            for (uint reason = Newer::ReasonNoSecrets; reason <= Newer::ReasonSupplicantTimeout; ++reason) {
                QTest::addRow("Wi-Fi 802.1X: credentials reason %u in phase %d", reason, phase)
                    << true << true << false << phase << Newer::DeviceFailed << reason << Step::AuthenticationFailed;
            }
        }
        QTest::newRow("Wi-Fi PSK: SSID not found while authenticating")
            << true << false << false << authenticating << Newer::DeviceFailed << Newer::ReasonSsidNotFound
            << Step::AssociationFailed;
        // A refused key counts as AuthenticationFailed without 802.1X too; the dot1x flag does not
        // limit the secrets reasons.
        QTest::newRow("Wi-Fi PSK: key refused while authenticating")
            << true << false << false << authenticating << Newer::DeviceFailed << Newer::ReasonNoSecrets
            << Step::AuthenticationFailed;
    }

    // Tests a single decision. The phase is handed to next() by the caller, so rows need no
    // preceding state changes and can stand in any order.
    void stateChanges()
    {
        QFETCH(bool, newer);
        QFETCH(bool, dot1x);
        QFETCH(bool, wired);
        QFETCH(int, phase);
        QFETCH(uint, state);
        QFETCH(uint, reason);
        QFETCH(Step, step);
        QCOMPARE(ActivationStages(newer, dot1x, wired).next(phase, state, reason), step);
    }

    // The state changes NetworkManager really sends, from the first stage
    // on, the phase moving as the page moves it: the step the last one
    // leads to.
    void sequences_data()
    {
        // There are no columns for the generation or 802.1X, as sequences() fixes both to true.
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QList<uint>>("states"); // state, reason, state, reason, ...
        QTest::addColumn<Step>("step");

        using namespace NmDBus::Newer;
        // Traced: prepare in the associating phase gives Associated, so the phase becomes
        // authenticating; config then gives Stay; the failure arrives while authenticating and
        // must still be AssociationFailed on Wi-Fi.
        QTest::newRow("Wi-Fi 802.1X: network not found after prepare and config")
            << false << QList<uint>{DevicePrepare, 0, DeviceConfig, 0, DeviceFailed, ReasonSsidNotFound}
            << Step::AssociationFailed;
        QTest::newRow("Wi-Fi 802.1X: carrier lost after prepare and config")
            << false << QList<uint>{DevicePrepare, 0, DeviceConfig, 0, DeviceFailed, ReasonCarrier}
            << Step::AssociationFailed;
        QTest::newRow("Wi-Fi 802.1X: no secrets after need-auth")
            << false << QList<uint>{DevicePrepare, 0, DeviceConfig, 0, DeviceNeedAuth, 0, DeviceFailed, ReasonNoSecrets}
            << Step::AuthenticationFailed;
        // The second round of prepare, config and need-auth is a renewed attempt. It must neither
        // end the stage nor move the phase away from authenticating, or the final refusal would be
        // judged in the wrong phase.
        QTest::newRow("wired 802.1X: refused after NetworkManager's own time-out")
            << true
            << QList<uint>{DevicePrepare, 0, DeviceConfig, 0, DeviceNeedAuth, 0, DevicePrepare, 0, DeviceConfig, 0,
                           DeviceNeedAuth, 0, DeviceFailed, ReasonNoSecrets}
            << Step::AuthenticationFailed;
        // IP configuration has to move the phase to the address stage first; activated while still
        // authenticating would give Stay and not Connected.
        QTest::newRow("wired 802.1X: connected")
            << true << QList<uint>{DevicePrepare, 0, DeviceConfig, 0, DeviceIpConfig, 0, DeviceActivated, 0}
            << Step::Connected;
    }

    // Plays the page's part: feeds the pairs to next() and moves the phase by the steps returned.
    // Only the last step is compared, so a wrong step in between shows up just when it changes the
    // phase or is the last.
    void sequences()
    {
        QFETCH(bool, wired);
        QFETCH(QList<uint>, states);
        QFETCH(Step, step);
        const ActivationStages stages(true, true, wired);
        // A wired port already has its link, so its walk skips the associating phase.
        int phase = wired ? ActivationStages::Authenticating : ActivationStages::Associating;
        Step last = Step::Stay;
        // Takes two entries at a time; the i + 1 bound keeps states[i + 1] within the list if a
        // reason is left off the end.
        for (int i = 0; i + 1 < states.size(); i += 2) {
            last = stages.next(phase, states[i], states[i + 1]);
            // Associated and AddressStage are the two steps that move the phase; after the others
            // it stays as it was.
            if (last == Step::Associated)
                phase = ActivationStages::Authenticating;
            else if (last == Step::AddressStage)
                phase = ActivationStages::WaitingForAddress;
        }
        QCOMPARE(last, step);
    }

    // A time-out that no timer can hold counts as none.
    void timeoutOption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // 0: the default time-outs
        QTest::newRow("seconds") << "20" << 20;
        // The association time-out is one and a half times the option, in a timer that counts
        // milliseconds in an int. 1431655 seconds give 2147482500 ms, just under the limit of
        // 2147483647; one second more gives 2147484000 and no longer fits.
        QTest::newRow("largest a timer holds") << "1431655" << 1431655;
        QTest::newRow("too large for the association timer") << "1431656" << 0;
        QTest::newRow("beyond an int") << "99999999999" << 0;
        // Zero means the default time-outs, not a stage that ends at once.
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("not a number") << "soon" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    // The seconds column serves twice: above 0 it is the value to be read and the call must return
    // true; at 0 the call must return false and leave read at 0.
    void timeoutOption()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        int read = 0;
        QCOMPARE(ActivationStages::readTimeoutOption(text, &read), seconds > 0);
        QCOMPARE(read, seconds);
    }
};

// No application object is created, as the tests call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestActivationStages)
#include "tst_activationstages.moc"
