// How the configuration page's SSID scan reads an access point's name, and a
// device path that cannot be asked. The scan on the bus is walked by the
// configuration page's tests on the NetworkManager double.
#include "core/Logger.h"
#include "networkmanager/SsidScan.h"

#include <QTemporaryDir>
#include <QTest>

class TestSsidScan : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("names");

        QTest::newRow("same") << QByteArray("Campus") << "Campus" << true;
        QTest::newRow("other case") << QByteArray("campus") << "Campus" << false;
        QTest::newRow("prefix") << QByteArray("Camp") << "Campus" << false;
        QTest::newRow("longer") << QByteArray("Campus-5G") << "Campus" << false;
        QTest::newRow("padded with NULs") << QByteArray("Campus\0\0\0", 9) << "Campus" << true;
        QTest::newRow("cut at the first NUL") << QByteArray("Campus\0Other", 12) << "Campus" << true;
        QTest::newRow("starts with a NUL") << QByteArray("\0Campus", 7) << "Campus" << false;
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xe9") << QString::fromUtf8("Caf\u00e9") << true;
        QTest::newRow("UTF-8 bytes read as Latin-1") << QByteArray("Caf\xc3\xa9") << QString::fromUtf8("Caf\u00e9")
                                                     << false;
        QTest::newRow("empty for an empty name") << QByteArray() << "" << true;
    }

    void names()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ssid);
        QFETCH(bool, names);
        QCOMPARE(SsidScan::namesNetwork(bytes, ssid), names);
    }

    // A path that is no object path never reaches the bus.
    void unaskableDevice_data()
    {
        QTest::addColumn<QString>("devicePath");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "org/freedesktop/NetworkManager/Devices/1";
        QTest::newRow("trailing slash") << "/org/freedesktop/NetworkManager/Devices/";
        QTest::newRow("dot dot") << "/org/freedesktop/../Devices/1";
        QTest::newRow("dash") << "/org/free-desktop";
    }

    void unaskableDevice()
    {
        QFETCH(QString, devicePath);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Logger logger(dir.filePath(QStringLiteral("log")));
        QVERIFY(!SsidScan(&logger).isVisible(devicePath, QStringLiteral("Campus")));
        const QStringList lines = logger.getLines();
        QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("Query is not valid."));
        QVERIFY(lines.filter(QStringLiteral("GetAccessPoints")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSsidScan)
#include "tst_ssidscan.moc"
