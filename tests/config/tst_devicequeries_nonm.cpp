// Device queries, TYPE conditions and the interface choice on private buses
// where NetworkManager is not running.
#include "core/Logger.h"
#include "core/config/ConfigCondition.h"
#include "core/config/Configuration.h"
#include "core/config/InterfaceChooser.h"
#include "core/config/XMLConfigParser.h"

#include <QTemporaryDir>
#include <QTest>

class TestDeviceQueriesWithoutNm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void queriesFindNothing()
    {
        Logger logger(m_dir.filePath(QStringLiteral("queries.log")));
        Configuration configuration(&logger);
        configuration.setDevicePath(QStringLiteral("/earlier"));
        configuration.setInterfaceType(QStringLiteral("1"));

        QCOMPARE(configuration.countDevicesOfType(1), 0);
        QVERIFY(!configuration.hasWirelessDevice());
        QVERIFY(configuration.getInterfaceNames(QStringLiteral("1")).isEmpty());
        QVERIFY(configuration.getDevicePathsOfType(QStringLiteral("2")).isEmpty());
        QVERIFY(configuration.autodetectDevices(QStringLiteral("10.0.0.0/8"), QStringLiteral("5")).isEmpty());
        QCOMPARE(configuration.getDeviceType(QStringLiteral("/org/freedesktop/NetworkManager/Devices/0")), 0);
        configuration.selectInterface(QStringLiteral("eth0"));
        QCOMPARE(configuration.getDevicePath(), QStringLiteral("/earlier"));
        QCOMPARE(configuration.getInterfaceType(), QStringLiteral("1"));

        const QStringList lines = logger.getLines();
        for (const char *line : {"getDevices() returned a NULL pointer!", "Attempt to get interface list returned NULL!",
                                 "Attempt to get interface list information returned NULL!",
                                 "Attempt to get interface list returned NULL."})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
    }

    void typeConditions_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("EQ 1") << "EQ" << "1" << 0;
        QTest::newRow("NE 1") << "NE" << "1" << 1;
        QTest::newRow("EQ 5") << "EQ" << "5" << 0;
        QTest::newRow("NE 5") << "NE" << "5" << 1;
    }

    void typeConditions()
    {
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(int, expected);
        ConfigCondition condition(nullptr);
        condition.setKey(QStringLiteral("TYPE"));
        condition.setOperator(op);
        condition.setValue(value);
        QCOMPARE(condition.evaluate(), expected);
    }

    void chooserFindsNoDevice()
    {
        Logger logger(m_dir.filePath(QStringLiteral("chooser.log")));
        Configuration configuration(&logger);
        XMLConfigParser parser(&logger);
        QCOMPARE(InterfaceChooser(&parser, &configuration, &logger).autodetect(1), int(InterfaceChooser::NoDevice));
        QVERIFY(logger.getLines().contains(
            QStringLiteral("This machine has no interfaces of the right type installed!?")));
        QVERIFY(configuration.getDevicePath().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceQueriesWithoutNm)
#include "tst_devicequeries_nonm.moc"
