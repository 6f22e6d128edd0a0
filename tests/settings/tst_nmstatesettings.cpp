// The NetworkManager state settings (awake, wireless switch, hardware switch,
// managed interface) against the NetworkManager double of either generation,
// and against no NetworkManager at all (run on bare private buses).

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "networkmanager/settings/NetworkManagerEnabled.h"
#include "networkmanager/settings/NetworkManagerManagesIntSetting.h"
#include "networkmanager/settings/NetworkManagerWirelessEnabledSetting.h"
#include "networkmanager/settings/NetworkManagerWirelessHWEnabledSetting.h"
#include "support/NmDouble.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// "State" and "WirelessEnabled" are set on the manager's own object; "Managed" is set on a device
// object, hence the separate interface name.
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");

// One executable serves all three runs: withoutNetworkManager runs only on
// bare buses, every other function only with a double.
bool haveDouble()
{
    // generation() is empty when no double runs.
    return !NmDouble::generation().isEmpty();
}

uint asleepState()
{
    // The two generations number their states differently, so a test has to write the code that
    // the running one uses.
    return NmDouble::isOlderGeneration() ? 1 : 10;
}

uint connectedState()
{
    return NmDouble::isOlderGeneration() ? 3 : 70;
}

// What the settings worker saw of one setting.
struct Outcome
{
    // Without a fix, finalCheck is a copy of firstCheck, so tests can look at finalCheck on every
    // row.
    bool firstCheck = false;
    bool fixed = false;
    bool finalCheck = false;
};

// The settings worker's protocol: check; when false and the class can fix,
// fix and check again.
Outcome runProtocol(SettingsBase &setting)
{
    // Asleep but wanted awake gives false, true, true: the check fails, the fix runs, the second
    // check passes. A hardware switch in the wrong position gives false, false, false, because
    // canFix() refuses.
    Outcome outcome;
    outcome.firstCheck = setting.check();
    outcome.finalCheck = outcome.firstCheck;
    if (!outcome.firstCheck && setting.canFix()) {
        // Nothing is taken from fix() itself; the check after it decides whether it worked.
        setting.fix();
        outcome.fixed = true;
        outcome.finalCheck = setting.check();
    }
    return outcome;
}

} // namespace

// Each function follows the same path: put the double into a state, write the wanted value into
// m_record, build the setting, run the protocol and compare outcome, log and recorded calls.
// Logger, configuration and record are new for every data row, but the double keeps its state
// between rows, so each test sets the property it depends on.
class TestNmStateSettings : public QObject
{
    Q_OBJECT

private:
    // Compares whole lines; part of a line does not count.
    bool logged(const QString &line) { return m_logger->getLines().contains(line); }

    // Declared in order of dependence: the log file lies in the directory and the configuration
    // holds the logger's address.
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<Configuration> m_configuration;
    // The settings get this object's address. It is a member so that it outlives them, and init()
    // resets it in place.
    ConfigSetting m_record;
    // Not reset by init(): devices added to the double are not removed, so every row needs a new
    // name. The four rows with a device use eth0 to eth3.
    int m_deviceCount = 0;

private slots:
    void init()
    {
        // Runs before each data row, which gives every row an empty log; without that, lines of an
        // earlier row could satisfy logged().
        m_logDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_logDir->isValid());
        m_logger = std::make_unique<Logger>(m_logDir->filePath("test.log"));
        m_configuration = std::make_unique<Configuration>(m_logger.get());
        m_record = ConfigSetting();
        m_record.setIncorrectText("wrong state");
    }

    void cleanup()
    {
        // Taken down in the reverse order of init(), so that the configuration never outlasts its
        // logger, nor the logger its directory.
        m_configuration.reset();
        m_logger.reset();
        m_logDir.reset();
    }

    void managerSleepState_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("startAsleep");
        QTest::addColumn<bool>("firstCheck");
        QTest::addColumn<int>("sleepSent"); // -1 none, else the argument
        QTest::addColumn<QStringList>("expectedLog");

        // The argument of Sleep is the wanted sleep state: 0 stands for Sleep(false), which wakes
        // the manager, and 1 for Sleep(true).
        QTest::newRow("asleep, wanted awake") << "1" << true << false << 0
            << QStringList{"Network Manager isn't enabled, but should be.", "Turning Network Manager on.",
                           "Network Manager is in the correct state."};
        QTest::newRow("awake, wanted asleep") << "0" << false << false << 1
            << QStringList{"Network Manager is enabled, but should not be.", "Turning NetworkManager off.",
                           "Network Manager is in the correct state."};
        QTest::newRow("awake as wanted") << "1" << false << true << -1
            << QStringList{"Network Manager is in the correct state."};
        // Only the exact text "1" asks for awake. The value is not trimmed, so " 1" puts an awake
        // manager to sleep.
        QTest::newRow("space before 1 means asleep") << " 1" << false << false << 1
            << QStringList{"Turning NetworkManager off."};
        // This row and the next start asleep, so the check passes at once and no call is sent.
        QTest::newRow("yes means asleep") << "yes" << true << true << -1 << QStringList{};
        QTest::newRow("empty means asleep") << "" << true << true << -1 << QStringList{};
    }

    // The fix sends Sleep without waiting; the second check sees the new state.
    void managerSleepState()
    {
        if (!haveDouble())
            QSKIP("needs the NetworkManager double");
        QFETCH(QString, required);
        QFETCH(bool, startAsleep);
        QFETCH(bool, firstCheck);
        QFETCH(int, sleepSent);
        QFETCH(QStringList, expectedLog);

        // The state is in place before the setting exists, and the calls of earlier rows are
        // dropped so that the count below belongs to this row alone.
        NmDouble::setProperty(Service::Manager, ManagerPath, ManagerInterface, "State",
                              startAsleep ? asleepState() : connectedState());
        NmDouble::clearCalls(Service::Manager);
        m_record.setRequiredValue(required);

        NetworkManagerEnabled setting(&m_record, m_logger.get(), nullptr, m_configuration.get(), nullptr);
        const Outcome outcome = runProtocol(setting);
        QCOMPARE(outcome.firstCheck, firstCheck);
        // True on every row: the state was either right from the start or put right by the fix.
        QVERIFY(outcome.finalCheck);

        const QList<NmDouble::Call> sleeps = NmDouble::calls(Service::Manager, "Sleep");
        // A failed QCOMPARE leaves the function, so sleeps[0] below is read only when there is
        // exactly one call.
        QCOMPARE(sleeps.size(), sleepSent < 0 ? 0 : 1);
        if (sleepSent >= 0)
            QCOMPARE(sleeps[0].arguments.value(0).toBool(), sleepSent == 1);
        // Checks that these lines are present, not that they are the only ones; some rows list
        // just part of the log.
        for (const QString &line : expectedLog)
            QVERIFY2(logged(line), qPrintable(line));
    }

    void wirelessSwitch_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("firstCheck");
        QTest::addColumn<QStringList>("expectedLog");

        QTest::newRow("off, wanted on") << "1" << false << false
            << QStringList{"Wireless isn't enabled, but should be.", "Turning wireless on."};
        QTest::newRow("on, wanted off") << "0" << true << false
            << QStringList{"Wireless is enabled, but shouldn't be.", "Turning wireless off."};
        QTest::newRow("on as wanted") << "1" << true << true << QStringList{};
        // As with the sleep state, a text other than "1" asks for off, and the switch is off
        // already.
        QTest::newRow("yes means off") << "yes" << false << true << QStringList{};
    }

    void wirelessSwitch()
    {
        if (!haveDouble())
            QSKIP("needs the NetworkManager double");
        QFETCH(QString, required);
        QFETCH(bool, enabled);
        QFETCH(bool, firstCheck);
        QFETCH(QStringList, expectedLog);

        // No recorded calls are examined here: the second check reads the property back, which
        // shows that the fix reached the double.
        NmDouble::setProperty(Service::Manager, ManagerPath, ManagerInterface, "WirelessEnabled", enabled);
        m_record.setRequiredValue(required);

        NetworkManagerWirelessEnabledSetting setting(&m_record, m_logger.get(), nullptr, m_configuration.get(),
                                                     nullptr);
        const Outcome outcome = runProtocol(setting);
        QCOMPARE(outcome.firstCheck, firstCheck);
        QVERIFY(outcome.finalCheck);
        // The missing first letter lets the filter catch both "Wireless" and "wireless". The count
        // then proves that nothing else was logged about it: two lines when a fix was needed, none
        // when the first check passed.
        QCOMPARE(m_logger->getLines().filter("ireless").size(), expectedLog.size());
        for (const QString &line : expectedLog)
            QVERIFY2(logged(line), qPrintable(line));
    }

    // The hardware switch is never fixed: only the user can move it.
    void hardwareSwitch_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("satisfied");

        QTest::newRow("on as wanted") << "1" << true << true;
        QTest::newRow("off, wanted on") << "1" << false << false;
        // The switch has to equal the wanted value; being on is not enough when off is asked for.
        QTest::newRow("on, wanted off") << "0" << true << false;
        QTest::newRow("off as wanted") << "0" << false << true;
    }

    void hardwareSwitch()
    {
        if (!haveDouble())
            QSKIP("needs the NetworkManager double");
        QFETCH(QString, required);
        QFETCH(bool, switchOn);
        QFETCH(bool, satisfied);

        NmDouble::setWirelessHardwareEnabled(switchOn);
        m_record.setRequiredValue(required);

        NetworkManagerWirelessHWEnabledSetting setting(&m_record, m_logger.get(), nullptr,
                                                       m_configuration.get(), nullptr);
        const Outcome outcome = runProtocol(setting);
        // On the unsatisfied rows this shows that canFix() returned false. The single check is
        // then also the final one.
        QVERIFY(!outcome.fixed);
        QCOMPARE(outcome.finalCheck, satisfied);
        // Logged exactly when the check fails, so the satisfied rows must not have the line.
        QCOMPARE(logged("The wireless 'kill switch' isn't in the correct state.  Asking user to fix it."),
                 !satisfied);
        // The double outlives this row, so the switch goes back on for the tests that follow.
        NmDouble::setWirelessHardwareEnabled(true);
    }

    void managedInterface_data()
    {
        QTest::addColumn<QString>("device"); // managed, unmanaged or none
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("satisfied");

        QTest::newRow("managed as wanted") << "managed" << "1" << true;
        QTest::newRow("unmanaged, wanted managed") << "unmanaged" << "1" << false;
        QTest::newRow("managed, wanted unmanaged") << "managed" << "0" << false;
        QTest::newRow("unmanaged as wanted") << "unmanaged" << "0" << true;
        // A missing device counts as unmanaged: it fails when "1" is required and passes when "0"
        // is.
        QTest::newRow("no device, wanted managed") << "none" << "1" << false;
        QTest::newRow("no device, wanted unmanaged") << "none" << "0" << true;
    }

    void managedInterface()
    {
        if (!haveDouble())
            QSKIP("needs the NetworkManager double");
        QFETCH(QString, device);
        QFETCH(QString, required);
        QFETCH(bool, satisfied);

        // For "none" the configuration keeps the empty device path it was created with in init().
        if (device != "none") {
            const QString name = QStringLiteral("eth%1").arg(m_deviceCount++);
            const QString path = NmDouble::addEthernetDevice(name, name, NmDouble::isOlderGeneration() ? 3 : 30);
            QVERIFY(!path.isEmpty());
            // Written on the new device's own path, so devices left by earlier rows keep their
            // values.
            NmDouble::setProperty(Service::Manager, path, DeviceInterface, "Managed", device == "managed");
            m_configuration->setDevicePath(path);
        }
        m_record.setRequiredValue(required);

        NetworkManagerManagesIntSetting setting(&m_record, m_logger.get(), nullptr, m_configuration.get(),
                                                nullptr);
        // The device is bound at construction; a later choice does not move it.
        m_configuration->setDevicePath(QString());
        // If the setting read the path only now, it would find no device, and the "managed as
        // wanted" row would fail.
        const Outcome outcome = runProtocol(setting);
        QVERIFY(!outcome.fixed);
        QCOMPARE(outcome.finalCheck, satisfied);
        // This setting has no fix either; the log line is what an unsatisfied check leaves behind.
        QCOMPARE(logged("Interface management isn't in the state it needs to be."), !satisfied);
    }

    // No NetworkManager on the bus: its state counts as awake, the properties as off.
    void withoutNetworkManager()
    {
        // The reverse of the other tests' condition: with a double running, the answers below
        // would be the double's.
        if (haveDouble())
            QSKIP("runs without the NetworkManager double");
        m_record.setRequiredValue("1");
        // A path is set so that the last case asks about a named device and does not repeat the
        // "no device" rows.
        m_configuration->setDevicePath("/org/freedesktop/NetworkManager/Devices/0");

        NetworkManagerEnabled awake(&m_record, m_logger.get(), nullptr, m_configuration.get(), nullptr);
        // Awake is wanted and an absent manager counts as awake, so the first check passes and no
        // fix is tried.
        QVERIFY(runProtocol(awake).firstCheck);
        NetworkManagerWirelessEnabledSetting wireless(&m_record, m_logger.get(), nullptr, m_configuration.get(),
                                                      nullptr);
        const Outcome wirelessOutcome = runProtocol(wireless);
        // The switch reads as off, so the fix does run, but nothing answers on the bus and the
        // second check still reads off.
        QVERIFY(wirelessOutcome.fixed);
        QVERIFY(!wirelessOutcome.finalCheck);
        NetworkManagerWirelessHWEnabledSetting hardware(&m_record, m_logger.get(), nullptr,
                                                        m_configuration.get(), nullptr);
        // The hardware switch reads as off too, and with no fix for it the first result stands.
        QVERIFY(!runProtocol(hardware).finalCheck);
        NetworkManagerManagesIntSetting managed(&m_record, m_logger.get(), nullptr, m_configuration.get(),
                                                nullptr);
        // The managed property reads as false although "1" is required.
        QVERIFY(!runProtocol(managed).finalCheck);
    }
};

QTEST_GUILESS_MAIN(TestNmStateSettings)
#include "tst_nmstatesettings.moc"
