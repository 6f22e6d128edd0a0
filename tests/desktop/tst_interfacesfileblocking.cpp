// The interfaces-file check over small interfaces files, with the chosen
// interface's name read from the NetworkManager double as in a real run.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "desktop/InterfacesFileBlocking.h"
#include "support/NmDouble.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Writes each row's bytes to a file of its own, gives InterfacesFileBlocking that path and
// compares its verdict, log and description with the row. initTestCase() has to come first: it
// registers the devices and fills m_devices, from which check() takes the device path it puts into
// the Configuration. The setting gets no interface name directly, so a wrong lookup shows up as a
// wrong log line or description. unreadableFilePasses() covers the path where there is no file to
// read.
class TestInterfacesFileBlocking : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMap<QString, QString> m_devices; // interface name -> device path

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!NmDouble::generation().isEmpty(), "run under tests/support/with-nm-double");
        // The loop variable is a QString, not the literal's own type, because "dev_" + name needs
        // a QString operand.
        for (const QString name : {"eth0", "eth1"})
            m_devices[name] = NmDouble::addEthernetDevice("dev_" + name, name, 100);
    }

    // Each row is a whole file and the chosen interface ("" when the device's
    // name cannot be read); blocked means the check fails.
    void check_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("iface line") << QByteArray("auto lo\niface eth0 inet dhcp\n") << "eth0" << true;
        QTest::newRow("other interface named") << QByteArray("iface eth0 inet dhcp\n") << "eth1" << false;
        QTest::newRow("comment after the name") << QByteArray("iface eth0 # wired\n") << "eth0" << true;
        QTest::newRow("commented out") << QByteArray("#iface eth0 inet dhcp\n") << "eth0" << false;
        QTest::newRow("allow-hotplug") << QByteArray("allow-hotplug eth0\n") << "eth0" << false;
        QTest::newRow("leading spaces") << QByteArray("  iface eth0 inet dhcp\n") << "eth0" << false;
        QTest::newRow("tab after iface") << QByteArray("iface\teth0 inet dhcp\n") << "eth0" << false;
        // Just the word after "auto" counts: this line yields eth0, so eth1 passes although it is
        // listed too.
        QTest::newRow("only the second word") << QByteArray("auto eth0 eth1\n") << "eth1" << false;
        QTest::newRow("alias is not the interface") << QByteArray("iface eth0:1 inet static\n") << "eth0" << false;
        QTest::newRow("case differs") << QByteArray("iface ETH0 inet dhcp\n") << "eth0" << false;
        QTest::newRow("auto as last line, with line end") << QByteArray("iface lo inet loopback\nauto eth0\n")
                                                          << "eth0" << true;
        QTest::newRow("auto as last line, without line end") << QByteArray("auto eth0") << "eth0" << true;
        QTest::newRow("auto with CRLF") << QByteArray("auto eth0\r\n") << "eth0" << true;
        // Splitting at single spaces makes the second word empty, and that equals the unreadable
        // interface name "", so the check fails.
        QTest::newRow("two spaces add an empty name") << QByteArray("auto  eth0\n") << "" << true;
        // With no space after the keyword there is no second word, so even the empty interface
        // name finds no match.
        QTest::newRow("bare auto adds nothing") << QByteArray("auto\niface\n") << "" << false;
        QTest::newRow("bare iface last, no line end") << QByteArray("auto \niface") << "" << false;
    }

    void check()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, interface);
        QFETCH(bool, blocked);
        // The row's tag becomes the file name, so tags must be unique and free of slashes.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing flushes the bytes; the setting opens the same path by itself later.
        out.close();

        Logger logger(m_dir.filePath("check.log"));
        Configuration configuration(&logger);
        // For "" the map has no entry and value() returns an empty path, which is how a row gets
        // an unreadable name.
        configuration.setDevicePath(m_devices.value(interface));
        ConfigSetting record;
        InterfacesFileBlocking setting(&record, &logger, nullptr, &configuration, nullptr, path);
        QCOMPARE(setting.check(), !blocked);
        QVERIFY(!setting.canFix());
        QVERIFY(logger.getLines().contains("Checking interfaces file state for " + interface));
        // The name is put in front as read, so with an empty one the text starts with a space.
        QCOMPARE(setting.description(), interface + " cannot be configured by /etc/network/interfaces.");
    }

    void unreadableFilePasses()
    {
        Logger logger(m_dir.filePath("missing.log"));
        Configuration configuration(&logger);
        configuration.setDevicePath(m_devices.value("eth0"));
        InterfacesFileBlocking setting(nullptr, &logger, nullptr, &configuration, nullptr, m_dir.filePath("absent"));
        QVERIFY(setting.check());
        // After the log's first line exactly these two may follow, so the "Checking interfaces
        // file state" line must not appear among them.
        QCOMPARE(logger.getLines().mid(1),
                 (QStringList{"Unable to open /etc/network/interfaces.  Is it readable as this user?",
                              "Unable to open /etc/network/interfaces."}));
    }
};

QTEST_GUILESS_MAIN(TestInterfacesFileBlocking)
#include "tst_interfacesfileblocking.moc"
