// The adapter inventory: lshw output (stand-ins and the real lister) read into
// records, the <Nic> fragments in their exact form, lookups and the MAC digest.

#include "core/Logger.h"
#include "core/NicData.h"
#include "support/StandInCommands.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestNicData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fragments_data();
    void fragments();
    void lookupsAndDigest();
    void gatherAgainReplacesTheInventory();
    void listerFails_data();
    void listerFails();
    void realLister();

private:
    // The returned inventory holds the raw pointer of m_logger, so it must not outlive the test
    // that asked for it: the next init() replaces that logger.
    std::unique_ptr<NicData> inventoryFrom(const QByteArray &lshwOutput);

    // Declared first and so destroyed last: the logger that writes into this folder is gone before
    // the folder is removed.
    QTemporaryDir m_logDir;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<StandInCommands> m_commands;
};

void TestNicData::init()
{
    // A new logger for each row matters to realLister, which asserts that a message is absent that
    // both listerFails rows provoke just before it.
    m_logger = std::make_unique<Logger>(m_logDir.filePath(QStringLiteral("test.log")));
    m_commands.reset(); // gives PATH back before the next stand-ins go on it
    m_commands = std::make_unique<StandInCommands>();
}

std::unique_ptr<NicData> TestNicData::inventoryFrom(const QByteArray &lshwOutput)
{
    m_commands->addPrinting(QStringLiteral("lshw"), lshwOutput);
    return std::make_unique<NicData>(m_logger.get());
}

// Each row pairs lshw text with the complete expected string. A field the lister left out still
// gets its element, empty, as <Mf></Mf> shows, and the records follow the order of the blocks.
void TestNicData::fragments_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("xml");

    // The base case: serial becomes Id, product Dc and vendor Mf, while driver and version are
    // words picked out of the configuration line. Without a wireless= word Tp is 1 and the Driver
    // element ends after Vs. The description line is not used, even though it is there.
    QTest::newRow("wired") << QByteArray("  *-network\n"
                                         "       description: Ethernet interface\n"
                                         "       product: 82567LM Gigabit Network Connection\n"
                                         "       vendor: Intel Corporation\n"
                                         "       logical name: eth0\n"
                                         "       serial: 00:1b:77:0a:0b:0c\n"
                                         "       configuration: driver=e1000e driverversion=1.0.2-k2 duplex=full\n")
                           << "<Nic><Id>00:1b:77:0a:0b:0c</Id><Dc>82567LM Gigabit Network Connection</Dc>"
                              "<Mf>Intel Corporation</Mf><Tp>1</Tp><Driver><Nm>e1000e</Nm><Vs>1.0.2-k2</Vs>"
                              "</Driver></Nic>";
    // The wireless= word makes Tp 2 and adds En, Au and Py to the Driver element; the letters in
    // 802.11abgn come out as Py 15. A number after the block's name (network:0) makes no
    // difference, and a driver without driverversion= leaves Vs empty.
    QTest::newRow("wireless, radio modes") << QByteArray("*-network:0\n"
                                                         " product: PRO/Wireless 5100 AGN\n"
                                                         " logical name: wlan0\n"
                                                         " serial: 00:21:5c:01:02:03\n"
                                                         " configuration: broadcast=yes driver=iwlagn "
                                                         "multicast=yes wireless=IEEE 802.11abgn\n")
                                           << "<Nic><Id>00:21:5c:01:02:03</Id><Dc>PRO/Wireless 5100 AGN</Dc><Mf></Mf>"
                                              "<Tp>2</Tp><Driver><Nm>iwlagn</Nm><Vs></Vs><En>0</En><Au>0</Au>"
                                              "<Py>15</Py></Driver></Nic>";
    // Without a product the description is chosen by the logical name: ra0 gets the RALink text,
    // usb0 the general one. Tp stays 1 for ra0 in spite of that text, since only wireless= changes
    // it. In the third block the name comes before the product, and the product must still win
    // over the fallback. DISABLED after the block's name does not hide the block.
    QTest::newRow("fallback descriptions, disabled block")
        << QByteArray("*-network:0 DISABLED\n logical name: ra0\n"
                      "*-network:1\n logical name: usb0\n"
                      "*-network:2\n logical name: eth1\n product: Late Product\n")
        << "<Nic><Id></Id><Dc>Unknown RALink 802.11 Wireless Interface</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm></Nm>"
           "<Vs></Vs></Driver></Nic>"
           "<Nic><Id></Id><Dc>Unknown Linux Interface</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm></Nm><Vs></Vs></Driver></Nic>"
           "<Nic><Id></Id><Dc>Late Product</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm></Nm><Vs></Vs></Driver></Nic>";
    // Keys match exactly: a capital S, a longer key or a doubled blank makes a line count for
    // nothing, and a vendor before the first block has no record to go to. A serial of eight
    // groups is cut to its first six, while one of two groups stays as it is.
    QTest::newRow("exact keys, lines before the first block, serial groups")
        << QByteArray("vendor: Before Any Block\n"
                      "*-network\n"
                      " Serial: 11:11:11:11:11:11\n"
                      " product name: Ignored\n"
                      " logical  name: ignored0\n"
                      " serial: 00:11:22:33:44:55:66:77\n"
                      " no colon here\n"
                      "*-network\n"
                      " serial: 0a:0b\n")
        << "<Nic><Id>00:11:22:33:44:55</Id><Dc>Unknown Linux Interface</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm></Nm>"
           "<Vs></Vs></Driver></Nic>"
           "<Nic><Id>0a:0b</Id><Dc>Unknown Linux Interface</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm></Nm><Vs></Vs>"
           "</Driver></Nic>";
    // The value ends at the next colon, here the one inside fe80::1. What is left is "driver=tg3
    // ip=fe80", so the words after it are lost: Vs is empty and Tp is 1 although driverversion=
    // and wireless= are on the line.
    QTest::newRow("configuration cut at a colon")
        << QByteArray("*-network\n configuration: driver=tg3 ip=fe80::1 driverversion=3.1 wireless=yes\n")
        << "<Nic><Id></Id><Dc>Unknown Linux Interface</Dc><Mf></Mf><Tp>1</Tp><Driver><Nm>tg3</Nm><Vs></Vs>"
           "</Driver></Nic>";
    // All four free texts, product, vendor, driver and version, go through the escaping, quotes
    // included; unescaped, this product would break the fragment's XML.
    QTest::newRow("texts are escaped")
        << QByteArray("*-network\n product: Fast & <Cheap> \"NIC\"\n vendor: A&B\n"
                      " configuration: driver=x<y driverversion=1&2\n")
        << "<Nic><Id></Id><Dc>Fast &amp; &lt;Cheap&gt; &quot;NIC&quot;</Dc><Mf>A&amp;B</Mf><Tp>1</Tp><Driver>"
           "<Nm>x&lt;y</Nm><Vs>1&amp;2</Vs></Driver></Nic>";
    // No blocks give an empty text, not an empty wrapper element.
    QTest::newRow("no adapters") << QByteArray("") << QString();
}

// The whole string is compared, so the order of the elements and the lack of blanks between them
// are fixed too.
void TestNicData::fragments()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, xml);
    QCOMPARE(inventoryFrom(output)->toXml(), xml);
}

// Three blocks with two traps: the second has no logical name, and the third repeats the first
// one's name with another serial.
void TestNicData::lookupsAndDigest()
{
    // A line longer than 1023 bytes is read in pieces: its tail is a line of its own.
    const QByteArray longProduct(1100, 'p');
    std::unique_ptr<NicData> inventory = inventoryFrom("*-network\n logical name: wlan0\n"
                                                       " serial: 00:11:22:33:44:55\n"
                                                       "*-network\n serial: 66:77:88:99:aa:bb\n"
                                                       "*-network\n logical name: wlan0\n"
                                                       " serial: cc:cc:cc:cc:cc:cc\n"
                                                       " product: "
                                                       + longProduct + "\n");

    // Of two records with the same name the first one is found, so the answer is not
    // cc:cc:cc:cc:cc:cc.
    QCOMPARE(inventory->getMacAddress(QStringLiteral("wlan0")), QStringLiteral("00:11:22:33:44:55"));
    // The first block has no product, and a wlan name has a fallback text of its own, different
    // from those of ra0 and usb0.
    QCOMPARE(inventory->getAdapter(QStringLiteral("wlan0")).m_description,
             QStringLiteral("Unknown 802.11 Wireless Interface"));
    // Names are compared with case, and a miss gives a null pointer.
    QVERIFY(!inventory->findAdapter(QStringLiteral("WLAN0")));
    // An unknown name gives an empty address here and an empty record below; realLister relies on
    // the empty m_interface to tell that an adapter was not listed.
    QVERIFY(inventory->getMacAddress(QStringLiteral("eth0")).isEmpty());
    QVERIFY(inventory->getAdapter(QStringLiteral("eth0")).m_interface.isEmpty());

    // The record found by name is the stored one.
    NicRecord *record = inventory->findAdapter(QStringLiteral("wlan0"));
    QVERIFY(record);
    record->m_driver = QStringLiteral("ath9k");
    QCOMPARE(inventory->getAdapter(QStringLiteral("wlan0")).m_driver, QStringLiteral("ath9k"));

    // All three blocks count, the one without a name too; the long product
    // keeps its first 1014 characters (1023 bytes with " product: ").
    QCOMPARE(inventory->toXml().count(QStringLiteral("<Nic>")), 3);
    // " product: " takes 10 of the 1023 bytes, which leaves 1023 - 10 = 1013 letters. The other 87
    // arrive as a line without a colon and are ignored; the tags on both sides make the count
    // exact.
    QVERIFY(inventory->toXml().contains(QStringLiteral("<Dc>") + QString(1013, QLatin1Char('p')) + "</Dc>"));
    // The digest runs over the addresses in block order with nothing between them, and includes
    // the nameless record and the one with the repeated name.
    const QByteArray macs = "00:11:22:33:44:55" "66:77:88:99:aa:bb" "cc:cc:cc:cc:cc:cc";
    QCOMPARE(inventory->getMacDigest(),
             QString::fromLatin1(QCryptographicHash::hash(macs, QCryptographicHash::Md5).toHex()));
}

void TestNicData::gatherAgainReplacesTheInventory()
{
    std::unique_ptr<NicData> inventory = inventoryFrom("*-network\n logical name: eth0\n serial: 00:11:22:33:44:55\n");
    const QString first = inventory->toXml();
    // The constructor has gathered once already, so this is the second run over the same output;
    // records added instead of replaced would give two fragments.
    inventory->gather();
    QCOMPARE(inventory->toXml(), first);
    // Guards the comparison above, which two empty inventories would pass as well.
    QCOMPARE(first.count(QStringLiteral("<Nic>")), 1);
}

// Two ways to fail with the same result expected: a lister that runs but reports an error, and
// none to run.
void TestNicData::listerFails_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("exits with 1") << true;
    QTest::newRow("not installed") << false;
}

void TestNicData::listerFails()
{
    QFETCH(bool, installed);
    if (installed)
        m_commands->addPrinting(QStringLiteral("lshw"), "*-network\n serial: 00:11:22:33:44:55\n", 1);
    else
        m_commands->hideSystemCommands();

    // Built directly, since inventoryFrom() would put a working lshw on PATH and undo the failure.
    NicData inventory(m_logger.get());
    QVERIFY(m_logger->getLines().contains(QStringLiteral("Unable to get NIC data list.")));
    QVERIFY(inventory.toXml().isEmpty());
    // This is the MD5 of no bytes at all: an empty inventory still has a digest, not an empty
    // string.
    QCOMPARE(inventory.getMacDigest(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

// The real lister: every adapter it names is an interface of this machine,
// with the hardware address the kernel reports.
void TestNicData::realLister()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lshw")).isEmpty())
        QSKIP("lshw is not installed");
    NicData inventory(m_logger.get());
    QVERIFY(!m_logger->getLines().contains(QStringLiteral("Unable to get NIC data list.")));

    // The entries of this folder are links to folders, which QDir::Dirs includes, while plain
    // files among them are left out.
    const QStringList interfaces = QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int named = 0;
    for (const QString &name : interfaces) {
        const NicRecord record = inventory.getAdapter(name);
        // An interface the lister did not name is skipped, not failed, so the test also passes
        // when nothing matches.
        if (record.m_interface.isEmpty())
            continue;
        ++named;
        QFile address(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/address"));
        QVERIFY(address.open(QIODevice::ReadOnly));
        // The kernel ends the address with a newline, hence trimmed(); the case of the hex digits
        // is not what is tested.
        QCOMPARE(record.getMac().toLower(), QString::fromLatin1(address.readAll().trimmed()).toLower());
        QVERIFY(inventory.toXml().contains(QStringLiteral("<Id>") + record.getMac() + QStringLiteral("</Id>")));
    }
    // Shows in the test output how many interfaces were really compared, as the test passes with
    // none.
    qInfo("lshw named %d of %d interfaces", named, int(interfaces.size()));
}

QTEST_GUILESS_MAIN(TestNicData)
#include "tst_nicdata.moc"
