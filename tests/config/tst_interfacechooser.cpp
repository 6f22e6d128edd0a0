// Interface auto-detection, the device queries and the routing rule against
// the NetworkManager double of either generation. Addresses come from the test (the machine has no
// interfaces of the double's names).
#include "DoubleDevices.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/InterfaceChooser.h"
#include "core/config/RoutingRule.h"
#include "core/config/XMLConfigParser.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The session state with IPv4 addresses given by the test.
class MachineWithAddresses : public Configuration
{
public:
    using Configuration::Configuration;
    QHash<QString, quint32> m_addresses;

protected:
    quint32 readIp4Address(const QString &devicePath) override { return m_addresses.value(devicePath); }
};

// A one-item document whose profiles are given as "TYPE:show_pre_creds"
// (e.g. "1:1,2:0"); each profile has the one condition TYPE EQ that value.
void addItem(XMLConfigParser *parser, const QString &profiles, const QString &message = QString())
{
    NetworkItem item(nullptr);
    item.setName(QStringLiteral("Campus"));
    item.setMessage(message);
    for (const QString &text : profiles.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        ConfigCondition type(nullptr);
        type.setKey(QStringLiteral("TYPE"));
        type.setOperator(QStringLiteral("EQ"));
        type.setValue(text.section(QLatin1Char(':'), 0, 0));
        ConfigProfile profile(nullptr);
        profile.addCondition(type);
        profile.setShowPreCreds(text.section(QLatin1Char(':'), 1, 1).toInt());
        item.addProfile(profile);
    }
    parser->addNetworkItem(item);
}

} // namespace

class TestInterfaceChooser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath(QStringLiteral("test.log")); }

private slots:
    void parseSubnets_data()
    {
        QTest::addColumn<QString>("subnets");
        QTest::addColumn<QList<quint32>>("values");
        QTest::addColumn<QList<quint32>>("masks");
        QTest::addColumn<QString>("logLine");

        using L = QList<quint32>;
        QTest::newRow("empty") << "" << L{} << L{} << "";
        QTest::newRow("host bits cleared") << "10.0.0.1/8" << L{167772160u} << L{0xFF000000u}
                                           << "Converted subnet address/mask to 167772160";
        QTest::newRow("logged as signed") << "192.168.0.0/16" << L{0xC0A80000u} << L{0xFFFF0000u}
                                          << "Converted subnet address/mask to -1062731776";
        QTest::newRow("full mask") << "10.1.2.3/32" << L{0x0A010203u} << L{0xFFFFFFFFu}
                                   << "Converted subnet address/mask to 167838211";
        QTest::newRow("one bit") << "200.1.2.3/1" << L{0x80000000u} << L{0x80000000u} << "";
        QTest::newRow("mask 0") << "10.1.2.3/0" << L{0u} << L{0u} << "Converted subnet address/mask to 0";
        QTest::newRow("negative mask") << "10.1.2.3/-4" << L{0u} << L{0u} << "";
        QTest::newRow("octet spills") << "1.300.0.0/32" << L{(1u << 24) | (300u << 16)} << L{0xFFFFFFFFu} << "";
        QTest::newRow("two entries") << "10.0.0.0/8;172.16.0.0/12" << L{0x0A000000u, 0xAC100000u}
                                     << L{0xFF000000u, 0xFFF00000u} << "";
        QTest::newRow("no mask") << "10.0.0.0" << L{} << L{} << "The subnet was missing the mask compoenent!";
        QTest::newRow("three octets") << "10.0.0/8" << L{} << L{}
                                      << "The subnet 10.0.0/8 wasn't a fully formed subnet of the format x.x.x.x/y.";
        QTest::newRow("trailing separator") << "10.0.0.0/8;" << L{0x0A000000u} << L{0xFF000000u}
                                            << "The subnet  wasn't a fully formed subnet of the format x.x.x.x/y.";
        QTest::newRow("bad octet") << "10.x.0.0/8" << L{} << L{} << "Unable to convert 'x' to an int!";
        QTest::newRow("bad mask") << "10.0.0.0/abc" << L{} << L{} << "Unable to convert the mask value of 'abc' to an int!";
    }

    void parseSubnets()
    {
        QFETCH(QString, subnets);
        QFETCH(QList<quint32>, values);
        QFETCH(QList<quint32>, masks);
        QFETCH(QString, logLine);

        Logger logger(logPath());
        Configuration configuration(&logger);
        QList<quint32> gotValues, gotMasks;
        for (const Configuration::Subnet &subnet : configuration.parseSubnets(subnets)) {
            gotValues.append(subnet.value);
            gotMasks.append(subnet.mask);
        }
        QCOMPARE(gotValues, values);
        QCOMPARE(gotMasks, masks);
        if (!logLine.isEmpty())
            QVERIFY2(logger.getLines().contains(logLine), qPrintable(logger.getLines().join('\n')));
    }

    void acceptedKinds_data()
    {
        QTest::addColumn<QString>("profiles");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("kinds");
        QTest::newRow("wired") << "1:1" << "eth down" << 1;
        QTest::newRow("wireless") << "1:1,2:1" << "wifi down" << 2;
        QTest::newRow("both") << "2:1,1:1" << "eth down, wifi down" << 5;
        QTest::newRow("profile does not apply") << "2:1" << "eth down" << 0;
        QTest::newRow("either kind only") << "5:1" << "eth down" << 0;
        QTest::newRow("no TYPE condition") << ":1" << "eth down" << 0;
    }

    void acceptedKinds()
    {
        QFETCH(QString, profiles);
        QFETCH(QString, devices);
        QFETCH(int, kinds);

        DoubleDevices::replace(devices);
        XMLConfigParser parser(nullptr);
        addItem(&parser, profiles);
        Configuration configuration(nullptr);
        configuration.setNetworkIndex(0);
        QCOMPARE(InterfaceChooser(&parser, &configuration, nullptr).getAcceptedKinds(), kinds);
    }

    // Devices are "kind up|down [address]"; "up" is activated, with link.
    void autodetect_data()
    {
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("kinds");
        QTest::addColumn<QString>("subnets");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("chosen"); // index into the devices; -1 none
        QTest::addColumn<QString>("interfaceType");

        QTest::newRow("no devices") << "" << 1 << "" << 2 << -1 << "";
        QTest::newRow("only another kind") << "wifi up" << 1 << "" << 2 << -1 << "";
        QTest::newRow("one with link") << "wifi down, eth up" << 1 << "" << 1 << 1 << "1";
        QTest::newRow("one without link") << "eth down" << 1 << "" << 1 << 0 << "1";
        QTest::newRow("linked device of wrong kind") << "wifi up, eth down" << 1 << "" << 1 << 1 << "1";
        QTest::newRow("two without link") << "wifi down, wifi down" << 2 << "" << 0 << -1 << "2";
        QTest::newRow("two without link, both kinds") << "eth down, wifi down" << 5 << "" << 0 << -1 << "5";
        QTest::newRow("any linked type for both kinds") << "eth down, modem up" << 5 << "" << 1 << 1 << "8";
        QTest::newRow("routable beats link-local")
            << "eth up 169.254.7.1, eth up 10.1.2.3" << 1 << "" << 1 << 1 << "1";
        QTest::newRow("no usable address")
            << "eth up 0.0.0.0, eth up 255.255.255.255" << 1 << "" << 0 << -1 << "1";
        QTest::newRow("inside the subnet")
            << "eth up 192.168.1.5, wifi up 10.1.2.3" << 5 << "10.0.0.0/8" << 1 << 1 << "2";
        QTest::newRow("outside the subnet is no match")
            << "eth up 11.0.0.1, eth up 192.168.1.5" << 1 << "10.0.0.0/8" << 0 << -1 << "";
        QTest::newRow("host subnet") << "eth up 10.1.2.3, eth up 10.1.2.4" << 1 << "10.1.2.4/32" << 1 << 1 << "1";
        QTest::newRow("both inside") << "eth up 10.1.2.3, eth up 10.9.9.9" << 1 << "10.0.0.0/8" << 0 << -1 << "";
        QTest::newRow("mask 0 matches all")
            << "eth up 10.1.2.3, eth up 192.168.1.5" << 1 << "0.0.0.0/0;10.0.0.0/16" << 0 << -1 << "";
        QTest::newRow("malformed subnets skipped")
            << "eth up 10.1.2.3, eth up 192.168.1.5" << 1 << "10.0.0/8;192.168.0.0/16" << 1 << 1 << "1";
    }

    void autodetect()
    {
        QFETCH(QString, devices);
        QFETCH(int, kinds);
        QFETCH(QString, subnets);
        QFETCH(int, result);
        QFETCH(int, chosen);
        QFETCH(QString, interfaceType);

        Logger logger(logPath());
        MachineWithAddresses configuration(&logger);
        configuration.setOsVersion(DoubleDevices::release());
        const QStringList paths = DoubleDevices::replace(devices, &configuration.m_addresses);
        XMLConfigParser parser(nullptr);
        parser.setSubnets(subnets);

        QCOMPARE(InterfaceChooser(&parser, &configuration, &logger).autodetect(kinds), result);
        QCOMPARE(configuration.getDevicePath(), chosen < 0 ? QString() : paths.at(chosen));
        QCOMPARE(configuration.getInterfaceType(), interfaceType);
    }

    void autodetectUnknownKind()
    {
        Logger logger(logPath());
        Configuration configuration(&logger);
        DoubleDevices::replace(QStringLiteral("eth up"));
        QVERIFY(configuration.autodetectDevices(QString(), QStringLiteral("wired")).isEmpty());
        QVERIFY(logger.getLines().contains(
            QStringLiteral("Unable to convert string version of interface type to an integer.")));
    }

    void deviceQueries()
    {
        Logger logger(logPath());
        Configuration configuration(&logger);
        const QStringList paths = DoubleDevices::replace(QStringLiteral("eth down, wifi down, modem up"));
        const QString eth = paths.at(0), wifi = paths.at(1), modem = paths.at(2);

        QCOMPARE(configuration.countDevicesOfType(1), 1);
        QVERIFY(configuration.hasWiredDevice());
        QVERIFY(configuration.hasWirelessDevice());
        QCOMPARE(configuration.getInterfaceNames(QStringLiteral("2")), QStringList{DoubleDevices::interfaceOf(wifi)});
        QCOMPARE(configuration.getDevicePathsOfType(QStringLiteral("1")), QStringList{eth});
        QVERIFY(configuration.getInterfaceNames(QStringLiteral("5")).isEmpty());
        QVERIFY(logger.getLines().contains(QStringLiteral("Unknown interface type '5'.")));
        QCOMPARE(configuration.getDeviceType(QString()), -1);
        QCOMPARE(configuration.getDeviceType(QStringLiteral("/org/freedesktop/NetworkManager/Devices/none")), 0);
        QCOMPARE(configuration.getDeviceType(wifi), 2);

        configuration.selectInterface(DoubleDevices::interfaceOf(modem));
        QCOMPARE(configuration.getDevicePath(), modem);
        QCOMPARE(configuration.getInterfaceType(), QStringLiteral("0"));
        configuration.selectInterface(DoubleDevices::interfaceOf(wifi));
        QCOMPARE(configuration.getDevicePath(), wifi);
        QCOMPARE(configuration.getInterfaceType(), QStringLiteral("2"));
        QCOMPARE(configuration.getInterfaceName(), DoubleDevices::interfaceOf(wifi));
        configuration.selectInterface(QStringLiteral("nosuch0"));
        QCOMPARE(configuration.getDevicePath(), wifi);
        QCOMPARE(configuration.getInterfaceType(), QStringLiteral("2"));
    }

    // NetworkManager reports a veth end as a kind of its own; it is a wired link.
    void vethCountsAsWired()
    {
        Logger logger(logPath());
        Configuration configuration(&logger);
        const QStringList paths = DoubleDevices::replace(QStringLiteral("veth up"));
        QCOMPARE(configuration.getDevicePathsOfType(QStringLiteral("1")), paths);
        QCOMPARE(configuration.getDeviceType(paths.first()), 1);
        configuration.selectInterface(DoubleDevices::interfaceOf(paths.first()));
        QCOMPARE(configuration.getInterfaceType(), QStringLiteral("1"));
    }

    // Profiles as in addItem; the profile index starts at 7 to show when it
    // is left alone.
    void routingRule_data()
    {
        QTest::addColumn<QString>("profiles");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("profileIndex");

        QTest::newRow("credentials first") << "2:1" << "" << "wifi up" << 4 << 0;
        QTest::newRow("no credentials first") << "2:0" << "" << "wifi up" << 5 << 0;
        QTest::newRow("default show_pre_creds") << "2:-1" << "" << "wifi up" << 5 << 0;
        QTest::newRow("message wins") << "2:1" << "Read this." << "wifi up" << 3 << 0;
        QTest::newRow("index in the full list") << "2:1,1:0" << "" << "eth up" << 5 << 1;
        QTest::newRow("user picks the adapter") << "1:1" << "" << "eth down, eth down" << 2 << 7;
        QTest::newRow("no accepted kind") << "5:1" << "" << "eth up" << 9 << 7;
        QTest::newRow("device of no profile's type") << "1:1,2:1" << "" << "eth down, wifi down, modem up" << 9 << -1;
    }

    void routingRule()
    {
        QFETCH(QString, profiles);
        QFETCH(QString, message);
        QFETCH(QString, devices);
        QFETCH(int, page);
        QFETCH(int, profileIndex);

        Logger logger(logPath());
        MachineWithAddresses configuration(&logger);
        configuration.setOsVersion(DoubleDevices::release());
        DoubleDevices::replace(devices, &configuration.m_addresses);
        XMLConfigParser parser(nullptr);
        addItem(&parser, profiles, message);
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(7);

        QCOMPARE(RoutingRule::nextPageForNetwork(&parser, &configuration, &logger), page);
        QCOMPARE(configuration.getProfileIndex(), profileIndex);
        if (page == 9 && profileIndex == -1)
            QVERIFY(logger.getLines().contains(QStringLiteral("No profile found to go to!  Showing an error.")));
    }

    // The adapter page's half: the interface type is already chosen.
    void routingRuleForPickedInterface()
    {
        Logger logger(logPath());
        Configuration configuration(&logger);
        DoubleDevices::replace(QStringLiteral("eth down, wifi down"));
        XMLConfigParser parser(nullptr);
        addItem(&parser, QStringLiteral("2:1,1:0"));
        configuration.setNetworkIndex(0);
        configuration.setInterfaceType(QStringLiteral("1"));

        QCOMPARE(RoutingRule::nextPageForInterface(&parser, &configuration, &logger), 5);
        QCOMPARE(configuration.getProfileIndex(), 1);
        QVERIFY(logger.getLines().contains(QStringLiteral("Int type : 1")));
        QVERIFY(logger.getLines().contains(QStringLiteral("Set profile index : 1")));
    }
};

QTEST_GUILESS_MAIN(TestInterfaceChooser)
#include "tst_interfacechooser.moc"
