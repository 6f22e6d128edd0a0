// The device state names of the log line every state change writes, in both
// NetworkManager numberings.
#include "networkmanager/NmDBus.h"

#include <QTest>

// A plain table test of a static function: a number goes in, a name comes out.
class TestDeviceStateName : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("name");

        // Each older number and each newer number that shares its name.
        QTest::newRow("0") << 0u << "Unknown";
        QTest::newRow("1") << 1u << "Unmanaged";
        QTest::newRow("2") << 2u << "Unavailable";
        // Two numbers share this name, 3 from the older numbering and 20 from the newer, so the
        // name alone does not tell which service was speaking.
        QTest::newRow("3") << 3u << "Disconnected";
        QTest::newRow("20") << 20u << "Disconnected";
        QTest::newRow("4") << 4u << "Prepare";
        QTest::newRow("5") << 5u << "Configure";
        QTest::newRow("6") << 6u << "Need Authentication";
        QTest::newRow("7") << 7u << "IP configuration";
        QTest::newRow("8") << 8u << "Activated";
        QTest::newRow("100") << 100u << "Activated";
        QTest::newRow("9") << 9u << "Failed";
        QTest::newRow("120") << 120u << "Failed";
        QTest::newRow("10") << 10u << "Asleep";
        QTest::newRow("30") << 30u << "Disconnecting";
        QTest::newRow("40") << 40u << "Connecting";
        QTest::newRow("50") << 50u << "Connected local";
        QTest::newRow("60") << 60u << "Connected site";
        QTest::newRow("70") << 70u << "Connected global";
        QTest::newRow("110") << 110u << "Deactivating";
        // Numbers neither generation names.
        QTest::newRow("11") << 11u << "Unknown (Default)";
        QTest::newRow("90") << 90u << "Unknown (Default)";
        // The largest unsigned value checks that the number is not narrowed or used as an index;
        // it has to reach the default like 11 and 90.
        QTest::newRow("largest") << 0xffffffffu << "Unknown (Default)";
    }

    void names()
    {
        QFETCH(uint, state);
        QFETCH(QString, name);
        QCOMPARE(NmDBus::deviceStateName(state), name);
    }
};

// No application object is created, as the function needs neither an event loop nor a bus.
QTEST_APPLESS_MAIN(TestDeviceStateName)
#include "tst_devicestatename.moc"
