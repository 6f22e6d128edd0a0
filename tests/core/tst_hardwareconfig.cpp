// The machine description against a system root made by the test, stand-ins
// for uname, lshw and iwlist (and the real commands where they give a
// known answer), and the NetworkManager double for the adapter capabilities.

#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "support/NmDouble.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using Service = NmDouble::Service;
using FileMap = QMap<QString, QString>;
// QTest keeps table columns in QVariants, so the map has to be a known meta type before addColumn
// and QFETCH can use it. The alias is needed as well: the comma in QMap<QString, QString> would
// split the macro's argument in two.
Q_DECLARE_METATYPE(FileMap)

namespace {

// D-Bus interface that owns the WirelessCapabilities property; tests set the property on the
// double under this name after adding a wifi device.
const QString WirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

// NetworkManager state numbers of the newer generation the double speaks.
constexpr uint Disconnected = 30;

// Gives the digest as lower-case hex, the form in which clientId expects an id built from adapter
// addresses.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestHardwareConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hardwareFiles_data();
    void hardwareFiles();
    void bits_data();
    void bits();
    void osFragment_data();
    void osFragment();
    void capabilities_data();
    void capabilities();
    void driverNamesAndSkippedDevices();
    void noDeviceList();
    void interfaceNameIsOneArgument();
    void realIwlist();
    void clientId_data();
    void clientId();
    void sessionId();
    void beforeGather();

private:
    void writeFile(const QString &relativePath, const QString &content);
    // An iwlist stand-in answering "auth" and "encryption" with the texts and
    // statuses given, and noting each call's two arguments in a file.
    void addIwlist(const QByteArray &authOutput, int authStatus, const QByteArray &encryptionOutput,
                   int encryptionStatus);
    QStringList iwlistCalls() const;
    // Matches a whole log line, not a part of it, so expected texts must include their exact
    // spacing, such as the indentation of "   - Driver : dbusmock".
    bool hasLine(const QString &line) const { return m_logger->getLines().contains(line); }
    // A fresh device name per call: the double keeps every device it was given.
    QString uniqueName(const char *stem);

    // Declared before the logger because members are destroyed in reverse order: at the end the
    // logger goes before the directory that holds its file.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<StandInCommands> m_commands;
    // Not reset in init. Starting again from zero would repeat names the double already holds from
    // earlier tests.
    int m_deviceCount = 0;
};

void TestHardwareConfig::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_logger = std::make_unique<Logger>(m_root->filePath(QStringLiteral("test.log")));
    m_commands.reset();
    m_commands = std::make_unique<StandInCommands>();
    m_commands->addPrinting(QStringLiteral("lshw"), "");
    // This default is why the expected <Os> fragments hold <Bt>64</Bt> whatever machine runs the
    // tests.
    m_commands->addPrinting(QStringLiteral("uname"), "x86_64\n");
    addIwlist("", 0, "", 0);
}

void TestHardwareConfig::writeFile(const QString &relativePath, const QString &content)
{
    // The path is joined without a separator, so relativePath must begin with a slash, as in
    // "/etc/lsb-release". The leading :: picks the helper from TestFiles, which this member would
    // otherwise hide. A failed QVERIFY leaves only this function: the failure is recorded, but the
    // calling test carries on.
    QVERIFY(::writeFile(m_root->path() + relativePath, content.toLatin1()));
}

void TestHardwareConfig::addIwlist(const QByteArray &authOutput, int authStatus, const QByteArray &encryptionOutput,
                                   int encryptionStatus)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(m_commands->path(QStringLiteral("x"))).path());
    // The outputs go into files which the script prints with cat, so tabs, quotes and newlines in
    // them need no shell quoting. Both files are closed when this function returns, which puts
    // their content on disk before the script can run.
    QFile auth(dir + "/auth.out");
    QVERIFY(auth.open(QIODevice::WriteOnly));
    auth.write(authOutput);
    QFile encryption(dir + "/encryption.out");
    QVERIFY(encryption.open(QIODevice::WriteOnly));
    encryption.write(encryptionOutput);
    // The call is noted before the case, so runs that end in an error count too. The output is
    // printed even when the status is not zero, which lets tests show that a failed run's text is
    // ignored. The encryption branch also writes to stderr, so the expected results must hold
    // despite that noise. Any other second argument ends with status 9.
    m_commands->add(QStringLiteral("iwlist"),
                    "printf '%s|%s\\n' \"$1\" \"$2\" >> '" + dir + "/iwlist.calls'\n"
                    "case \"$2\" in\n"
                    "auth) /bin/cat '" + dir + "/auth.out'; exit " + QByteArray::number(authStatus) + ";;\n"
                    "encryption) /bin/cat '" + dir + "/encryption.out'; echo noise >&2; exit "
                    + QByteArray::number(encryptionStatus) + ";;\n"
                    "esac\nexit 9");
}

QStringList TestHardwareConfig::iwlistCalls() const
{
    // The script creates this file on its first run. A missing file therefore means iwlist was
    // never called, and the result is an empty list rather than a failure.
    QFile calls(QFileInfo(m_commands->path(QStringLiteral("iwlist.calls"))).filePath());
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    // One entry per call in the order made, for example "cap3|auth" and then "cap3|encryption".
    // Skipping empty parts drops the piece after the last newline.
    return QString::fromLocal8Bit(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The counter is shared by all stems and tests, so "cap1" may be followed by "drv2": numbers never
// repeat, even across different stems.
QString TestHardwareConfig::uniqueName(const char *stem)
{
    return QLatin1String(stem) + QString::number(++m_deviceCount);
}

// --- hardware files ----------------------------------------------------------

void TestHardwareConfig::hardwareFiles_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("cpuModel");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QStringList>("logLines");

    const QString dmi = QStringLiteral("/sys/class/dmi/id/");
    // Two processor blocks with different model names: the first must win, so "second" may not
    // appear in the result.
    const QString cpuinfo = QStringLiteral("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                           "model name\t: Intel(R) Core(TM) i7 CPU 860 @ 2.80GHz\n\n"
                                           "processor\t: 1\nmodel name\t: second\n");
    // MemFree stands before MemTotal so that taking simply the first line, or the first number,
    // would give 100 instead of 3924412.
    const QString meminfo = QStringLiteral("MemFree:  100 kB\nMemTotal:        3924412 kB\n");

    // Values are the first line with surrounding white space removed: "\t7417CTO\nsecond line\n"
    // becomes "7417CTO". As the product name is usable, the version "ThinkPad X200" is not
    // consulted for the model.
    QTest::newRow("all readable") << FileMap{{dmi + "sys_vendor", "  LENOVO \n"},
                                             {dmi + "product_name", "\t7417CTO\nsecond line\n"},
                                             {dmi + "product_version", "ThinkPad X200\n"},
                                             {"/proc/cpuinfo", cpuinfo},
                                             {"/proc/meminfo", meminfo}}
                                  << "LENOVO" << "7417CTO" << "Intel(R) Core(TM) i7 CPU 860 @ 2.80GHz" << "3924412"
                                  << QStringList();
    // The name INVALID sends the search on to product_version, where " 1.0\n" gives "1.0". The
    // absent files each yield an empty value, or "0" for the memory, plus a log line; a missing
    // cpuinfo yields two, for the model name and for the core count.
    QTest::newRow("INVALID name, model from version")
        << FileMap{{dmi + "product_name", "INVALID\n"}, {dmi + "product_version", " 1.0\n"}} << "" << "1.0" << ""
        << "0" << QStringList{"Unable to determine the computer manufacturer name.",
                              "Unable to determine the CPU model name.",
                              "Unable to determine the number of CPU cores.",
                              "Unable to determine the number amount of RAM."};
    // Only INVALID triggers the fallback. Other filler text is kept as the model even though a
    // version file is present.
    QTest::newRow("placeholder name stays")
        << FileMap{{dmi + "product_name", "To be filled by O.E.M.\n"}, {dmi + "product_version", "1.0\n"}} << ""
        << "To be filled by O.E.M." << "" << "0" << QStringList();
    // When the fallback finds no file, the first answer is kept rather than cleared.
    QTest::newRow("INVALID stays without a version file")
        << FileMap{{dmi + "product_name", "INVALID\n"}} << "" << "INVALID" << "" << "0" << QStringList();
    // A missing name file also leads to the version file, and this step is logged. Here that file
    // exists but is empty, so the model ends up empty.
    QTest::newRow("no name file, empty version file")
        << FileMap{{dmi + "product_version", ""}} << "" << "" << "" << "0"
        << QStringList{"Unable to determine the computer model name. Through product_name.  "
                       "Looking in product_version."};
    // Readable files that lack the wanted line give the same values as missing files: an empty CPU
    // model and "0" for memory.
    QTest::newRow("cpuinfo and meminfo without their lines")
        << FileMap{{"/proc/cpuinfo", "processor : 0\n"}, {"/proc/meminfo", "MemFree: 1 kB\n"}} << "" << "" << ""
        << "0" << QStringList();
    // The value ends at the next colon: "Vendor CPU: fast" is cut to "Vendor CPU".
    QTest::newRow("model name with a second colon")
        << FileMap{{"/proc/cpuinfo", "model name : Vendor CPU: fast\n"}} << "" << "" << "Vendor CPU" << "0"
        << QStringList();
}

void TestHardwareConfig::hardwareFiles()
{
    QFETCH(FileMap, files);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, cpuModel);
    QFETCH(QString, memory);
    QFETCH(QStringList, logLines);

    // The map's keys are absolute paths as on a real system; writeFile places them under the test
    // root, which HardwareConfig is given as its second argument.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(it.key(), it.value());
    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();

    QCOMPARE(hardware.getManufacturer(), manufacturer);
    QCOMPARE(hardware.getModel(), model);
    QCOMPARE(hardware.getCpuModel(), cpuModel);
    QCOMPARE(hardware.getMemory(), memory);
    // Checks presence only. An empty list means the row makes no statement about the log, not that
    // nothing was logged.
    for (const QString &line : logLines)
        QVERIFY2(hasLine(line), qPrintable(line));
}

// --- word size -------------------------------------------------------------

void TestHardwareConfig::bits_data()
{
    QTest::addColumn<bool>("standIn");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QStringList>("logLines");

    QTest::newRow("x86_64") << true << QByteArray("x86_64\n") << 0 << 64
                            << QStringList{"OS bits info : x86_64", "OS is 64 bits."};
    QTest::newRow("i686") << true << QByteArray("i686\n") << 0 << 32
                          << QStringList{"OS bits info : i686", "OS is 32 bits."};
    QTest::newRow("armv7l") << true << QByteArray("armv7l\n") << 0 << 32 << QStringList{"OS is 32 bits."};
    // The text is searched for x86_64 rather than compared with it, and only the first output line
    // is logged.
    QTest::newRow("x86_64 inside a longer line") << true << QByteArray("machine-x86_64-ish\nx\n") << 0 << 64
                                                 << QStringList{"OS bits info : machine-x86_64-ish"};
    // Silence with status 0 counts as a valid answer without x86_64 and so gives 32, unlike a
    // failed run.
    QTest::newRow("no output") << true << QByteArray() << 0 << 32
                               << QStringList{"OS bits info : ", "OS is 32 bits."};
    // The status outweighs the output: x86_64 is printed, yet a status of 1 leaves the word size
    // at 0.
    QTest::newRow("fails") << true << QByteArray("x86_64\n") << 1 << 0
                           << QStringList{"Unable to determine this machine's bit depth!"};
    // The architecture is taken from Qt at run time, not from the build, so it can be compared
    // with what the real uname reports.
    const bool x64 = QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
    QTest::newRow("real uname") << false << QByteArray() << 0 << (x64 ? 64 : 32)
                                << QStringList{x64 ? "OS is 64 bits." : "OS is 32 bits."};
}

void TestHardwareConfig::bits()
{
    QFETCH(bool, standIn);
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(int, bits);
    QFETCH(QStringList, logLines);

    if (standIn)
        m_commands->addPrinting(QStringLiteral("uname"), output, status);
    else
        m_commands->remove(QStringLiteral("uname"));
    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QCOMPARE(hardware.getBits(), bits);
    for (const QString &line : logLines)
        QVERIFY2(hasLine(line), qPrintable(line));
}

// --- <Os> ------------------------------------------------------------------

void TestHardwareConfig::osFragment_data()
{
    QTest::addColumn<QString>("lsbRelease");
    QTest::addColumn<QString>("xml");

    QTest::newRow("Ubuntu 10.04") << "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=10.04\nDISTRIB_CODENAME=lucid\n"
                                  << "<Os><Nm>Ubuntu</Nm><Fm>Linux</Fm><Vr>10.04</Vr><Bt>64</Bt></Os>";
    // A null string tells the test to write no file at all. The family is still Linux, because it
    // does not come from the release file.
    QTest::newRow("unreadable release files") << QString()
                                              << "<Os><Nm></Nm><Fm>Linux</Fm><Vr></Vr><Bt>64</Bt></Os>";
    // Markup characters must be escaped in both name and version: "1&2" becomes "1&amp;2".
    QTest::newRow("escaped") << "DISTRIB_ID=Acme&Sons<OS>\nDISTRIB_RELEASE=1&2\n"
                             << "<Os><Nm>Acme&amp;Sons&lt;OS&gt;</Nm><Fm>Linux</Fm><Vr>1&amp;2</Vr><Bt>64</Bt></Os>";
}

void TestHardwareConfig::osFragment()
{
    QFETCH(QString, lsbRelease);
    QFETCH(QString, xml);

    // Tests for null, not for empty: an empty text would still create a file.
    if (!lsbRelease.isNull())
        writeFile(QStringLiteral("/etc/lsb-release"), lsbRelease);
    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QCOMPARE(hardware.getOsXml(), xml);
    QCOMPARE(hardware.getOsFamily(), QStringLiteral("Linux"));
}

// --- adapter capabilities ---------------------------------------------------

void TestHardwareConfig::capabilities_data()
{
    QTest::addColumn<bool>("wireless");
    QTest::addColumn<uint>("nmCapabilities");
    QTest::addColumn<QByteArray>("authOutput");
    QTest::addColumn<int>("authStatus");
    QTest::addColumn<QByteArray>("encryptionOutput");
    QTest::addColumn<int>("encryptionStatus");
    QTest::addColumn<QString>("driverXml");
    QTest::addColumn<int>("iwlistRuns");
    QTest::addColumn<QString>("logLine");

    // "@" stands for the interface name in the iwlist outputs.
    const QByteArray auth = "@     Authentication capabilities :\n\t\tWPA\n\t\tWPA2\n\t\tCIPHER-TKIP\n\t\tCIPHER-CCMP\n"
                            "          Current Authentication algorithm :\n\t\topen\n\t\twpa2\n";
    const QByteArray keys = "@     2 key sizes : 40, 104bits\n          4 keys available :\n\t\t[1]: off\n";
    const QString fallback = QStringLiteral("Couldn't get capabilities from DBus, trying the hard way.");

    // The rows together show how the sums are built. In <En>, 40-bit and 104-bit WEP add 4 and 8,
    // and TKIP and CCMP together add 48, giving 60. In <Au>, 1 is there for a wireless device even
    // without capabilities, WPA adds 4 and WPA2 (RSN) adds 8, giving 13. iwlist is not run when
    // NetworkManager reports any of these bits.
    QTest::newRow("all six bits from NetworkManager")
        << true << 0x3fu << QByteArray() << 0 << QByteArray() << 0
        << "<Nm>dbusmock</Nm><Vs></Vs><En>60</En><Au>13</Au><Py>6</Py>" << 0 << QString();
    // 0x22 is 0x02 for WEP-104 plus 0x20 for RSN, which gives <En>8</En> and <Au>9</Au>, that is 1
    // + 8.
    QTest::newRow("WEP-104 and RSN only") << true << 0x22u << QByteArray() << 0 << QByteArray() << 0
                                          << "<Nm>dbusmock</Nm><Vs></Vs><En>8</En><Au>9</Au><Py>6</Py>" << 0
                                          << QString();
    // Zero from NetworkManager is taken as no answer and starts the fallback. Two iwlist runs must
    // then reach the same totals as the six bits in the first row.
    QTest::newRow("none: iwlist finds all") << true << 0u << auth << 0 << keys << 0
                                            << "<Nm>dbusmock</Nm><Vs></Vs><En>60</En><Au>13</Au><Py>6</Py>" << 2
                                            << fallback;
    // The 104-bit line gives 8, and the "40bits" line after it adds nothing, so the sum is 8 and
    // not 12. WPA2 stands here without indentation and is still recognised.
    QTest::newRow("iwlist: 104-bit keys only")
        << true << 0u << QByteArray("@ Authentication capabilities :\nWPA2\n") << 0
        << QByteArray("@  1 key size : 104bits\n@ 2 key sizes : 40bits\n") << 0
        << "<Nm>dbusmock</Nm><Vs></Vs><En>8</En><Au>9</Au><Py>6</Py>" << 2 << QString();
    // Near misses must not count: lower-case "wpa", "WPA 2" with a space and the unlisted
    // CIPHER-WEP leave only the basic 1 in <Au>.
    QTest::newRow("iwlist: lines compared exactly")
        << true << 0u << QByteArray("wpa\nWPA 2\nCIPHER-WEP\n") << 0 << QByteArray("@ no key size line\n") << 0
        << "<Nm>dbusmock</Nm><Vs></Vs><En>0</En><Au>1</Au><Py>6</Py>" << 2 << QString();
    // A failed auth run ends the fallback: its output is ignored and the encryption query is never
    // made, hence one run and not two.
    QTest::newRow("iwlist auth fails") << true << 0u << auth << 1 << keys << 0
                                       << "<Nm>dbusmock</Nm><Vs></Vs><En>0</En><Au>1</Au><Py>6</Py>" << 1
                                       << "Unable to get capabilities by shelling out!";
    // What the auth run found is kept when the second run fails: 48 from the two ciphers remains,
    // and only the 12 for the WEP key sizes is missing from 60.
    QTest::newRow("iwlist encryption fails") << true << 0u << auth << 0 << keys << 2
                                             << "<Nm>dbusmock</Nm><Vs></Vs><En>48</En><Au>13</Au><Py>6</Py>" << 2
                                             << "Unable to run iwlist to get encryption information!";
    // Wired adapters get no <En>, <Au> or <Py> elements at all. The iwlist texts are supplied
    // anyway, so that a wrong query would show up in the call count.
    QTest::newRow("wired") << false << 0u << auth << 0 << keys << 0 << "<Nm>dbusmock</Nm><Vs></Vs>" << 0
                           << QString();
}

void TestHardwareConfig::capabilities()
{
    QFETCH(bool, wireless);
    QFETCH(uint, nmCapabilities);
    QFETCH(QByteArray, authOutput);
    QFETCH(int, authStatus);
    QFETCH(QByteArray, encryptionOutput);
    QFETCH(int, encryptionStatus);
    QFETCH(QString, driverXml);
    QFETCH(int, iwlistRuns);
    QFETCH(QString, logLine);

    // Reusing a name would leave two devices with the same interface in the double, and an earlier
    // row's capabilities could answer for this one.
    const QString name = uniqueName("cap");
    if (wireless) {
        const QString path = NmDouble::addWifiDevice(name, name, Disconnected);
        // The property can be set only once the device exists, since its object path is the result
        // of adding it; it must be in place before gather asks for it.
        NmDouble::setProperty(Service::Manager, path, WirelessInterface, QStringLiteral("WirelessCapabilities"),
                              nmCapabilities);
    } else {
        NmDouble::addEthernetDevice(name, name, Disconnected);
    }
    // The logical name ties this listing to the device in the double. The "wireless=" entry is
    // what marks the adapter as wireless, seen in the result as <Tp>2</Tp> instead of 1.
    m_commands->addPrinting(QStringLiteral("lshw"),
                            "*-network\n logical name: " + name.toLatin1() + "\n serial: 00:16:ea:01:02:03\n"
                            + (wireless ? " configuration: wireless=IEEE 802.11bg\n" : ""));
    addIwlist(authOutput.replace('@', name.toLatin1()), authStatus, encryptionOutput.replace('@', name.toLatin1()),
              encryptionStatus);

    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    // The listing names neither product nor vendor, so the description falls back to a fixed text
    // and the manufacturer stays empty.
    QCOMPARE(hardware.getNicXml(), QStringLiteral("<Nic><Id>00:16:ea:01:02:03</Id><Dc>Unknown Linux Interface</Dc>"
                                                  "<Mf></Mf><Tp>")
                                       + (wireless ? "2" : "1") + "</Tp><Driver>" + driverXml + "</Driver></Nic>");
    QCOMPARE(iwlistCalls().size(), iwlistRuns);
    if (iwlistRuns > 0) {
        QCOMPARE(iwlistCalls().first(), name + QStringLiteral("|auth"));
        // Checked for every row that runs iwlist, including those whose logLine column is empty.
        QVERIFY(hasLine(QStringLiteral("Couldn't get capabilities from DBus, trying the hard way.")));
    }
    if (iwlistRuns > 1)
        QCOMPARE(iwlistCalls().at(1), name + QStringLiteral("|encryption"));
    if (!logLine.isEmpty())
        QVERIFY2(hasLine(logLine), qPrintable(logLine));
    QCOMPARE(hardware.getMacAddress(name), QStringLiteral("00:16:ea:01:02:03"));
}

// A driver named by lshw stays; one missing is taken from NetworkManager;
// devices the lister did not report are skipped with a log line.
void TestHardwareConfig::driverNamesAndSkippedDevices()
{
    const QString named = uniqueName("drv");
    const QString unnamed = uniqueName("drv");
    // Known to the double but left out of the lshw listing below, which is the case that must be
    // skipped with a log line.
    const QString unknown = uniqueName("drv");
    for (const QString &name : {named, unnamed, unknown})
        NmDouble::addEthernetDevice(name, name, Disconnected);
    m_commands->addPrinting(QStringLiteral("lshw"),
                            "*-network\n logical name: " + named.toLatin1()
                                + "\n configuration: driver=e1000e\n"
                                  "*-network\n logical name: "
                                + unnamed.toLatin1() + "\n");

    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    const QString xml = hardware.getNicXml();
    QVERIFY(xml.contains(QStringLiteral("<Nm>e1000e</Nm>")));
    QVERIFY(xml.contains(QStringLiteral("<Nm>dbusmock</Nm>")));
    // The name from lshw has priority, so no lookup may be reported for this device; the line may
    // appear only for the one without a driver entry.
    QVERIFY(!hasLine("Found driver name for '" + named + "' from DBus."));
    QVERIFY(hasLine("Found driver name for '" + unnamed + "' from DBus."));
    QVERIFY(hasLine(QStringLiteral("   - Driver : dbusmock")));
    QVERIFY(hasLine("Network manager didn't return any NIC details.  Skipping.  (Interface : " + unknown + ")"));

    const QStringList lines = m_logger->getLines();
    const QStringList order = {"Building NIC data.", "---- Gathering Data ----", "Parsing OS information...",
                               "Checking OS bit depth.", "Checking hardware information.",
                               "Looking for extra NIC data."};
    // Each search starts where the previous step was found, so the steps must occur in this order,
    // while other lines may stand between them.
    qsizetype at = 0;
    for (const QString &step : order) {
        at = lines.indexOf(step, at);
        QVERIFY2(at >= 0, qPrintable(step));
    }
}

void TestHardwareConfig::noDeviceList()
{
    // Makes the next GetDevices call answer with a D-Bus error, so it has to be armed before
    // gather.
    NmDouble::failNext(Service::Manager, QStringLiteral("GetDevices"), QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                       QStringLiteral("down"));
    m_commands->addPrinting(QStringLiteral("lshw"), "*-network\n logical name: wlan0\n configuration: wireless=x\n");
    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QVERIFY(hasLine(QStringLiteral("Network manager returned no valid devices when queried.")));
    // <Au> is 0 here, not the 1 that a wireless device known to NetworkManager gets: without a
    // device list the adapter's capabilities stay untouched.
    QVERIFY(hardware.getNicXml().contains(QStringLiteral("<En>0</En><Au>0</Au>")));
}

// The interface name is outside input: it reaches iwlist as one argument and
// no shell ever sees it.
void TestHardwareConfig::interfaceNameIsOneArgument()
{
    const QString marker = m_root->filePath(QStringLiteral("ran"));
    // Holds both forms of command substitution, plus spaces and a semicolon. If a shell expanded
    // the name, touch would create the marker file; if it were split at spaces, the recorded first
    // argument would be just "w".
    const QString name = QStringLiteral("w $(touch ") + marker + QStringLiteral(");`touch ") + marker + "`";
    // The double's own device name stays unique and plain; only the interface name carries the
    // special characters. Zero capabilities are set next to force the iwlist path.
    const QString path = NmDouble::addWifiDevice(uniqueName("odd"), name, Disconnected);
    NmDouble::setProperty(Service::Manager, path, WirelessInterface, QStringLiteral("WirelessCapabilities"), 0u);
    m_commands->addPrinting(QStringLiteral("lshw"), "*-network\n logical name: " + name.toLatin1() + "\n"
                                                    " configuration: wireless=IEEE 802.11g\n");

    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QCOMPARE(iwlistCalls(), (QStringList{name + "|auth", name + "|encryption"}));
    QVERIFY(!QFile::exists(marker));
}

// The real wireless tools on an interface without wireless extensions add nothing.
void TestHardwareConfig::realIwlist()
{
    if (QStandardPaths::findExecutable(QStringLiteral("iwlist")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/iwlist")))
        QSKIP("iwlist is not installed");
    m_commands->remove(QStringLiteral("iwlist"));
    // iwlist is often installed in an sbin directory that is not on an ordinary user's PATH. The
    // directories are appended, so entries already there are still searched first.
    qputenv("PATH", qgetenv("PATH") + ":/usr/sbin:/sbin");
    // The loopback interface exists on practically every Linux system and has no wireless
    // extensions, so the real tool can be run without special hardware.
    const QString path = NmDouble::addWifiDevice(uniqueName("real"), QStringLiteral("lo"), Disconnected);
    NmDouble::setProperty(Service::Manager, path, WirelessInterface, QStringLiteral("WirelessCapabilities"), 0u);
    m_commands->addPrinting(QStringLiteral("lshw"), "*-network\n logical name: lo\n configuration: wireless=x\n");

    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QVERIFY(hasLine(QStringLiteral("Couldn't get capabilities from DBus, trying the hard way.")));
    QVERIFY(!hasLine(QStringLiteral("Unable to get capabilities by shelling out!")));
    QVERIFY(!hasLine(QStringLiteral("Unable to run iwlist to get encryption information!")));
    // Both runs count as successful but find nothing: no encryption bits, and only the basic 1 for
    // authentication.
    QVERIFY(hardware.getNicXml().contains(QStringLiteral("<En>0</En><Au>1</Au>")));
}

// --- identifiers --------------------------------------------------------------

void TestHardwareConfig::clientId_data()
{
    QTest::addColumn<QString>("machineId"); // null: no file
    QTest::addColumn<QByteArray>("lshw");
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("logLine");

    // Only the first line counts, without surrounding spaces, so the leading blank and "second"
    // are dropped.
    QTest::newRow("machine id") << " 0123456789abcdef\nsecond\n" << QByteArray() << "0123456789abcdef"
                                << "Using DBus UUID for client ID.";
    // A machine id that is blank after trimming is treated like a missing one. The digest is then
    // taken over the adapter addresses joined in listing order without a separator, so a different
    // order would give a different id.
    QTest::newRow("blank machine id: MAC digest")
        << "  \n" << QByteArray("*-network\n serial: 00:11:22:33:44:55\n*-network\n serial: 66:77:88:99:aa:bb\n")
        << md5Of("00:11:22:33:44:5566:77:88:99:aa:bb") << "Using home grown ID for client ID.";
    // After gather, even a machine without adapters gets a digest as its id; beforeGather shows
    // that the id stays empty while no inventory exists.
    QTest::newRow("no machine id, no adapters") << QString() << QByteArray() << md5Of("")
                                                << "Using home grown ID for client ID.";
}

void TestHardwareConfig::clientId()
{
    QFETCH(QString, machineId);
    QFETCH(QByteArray, lshw);
    QFETCH(QString, clientId);
    QFETCH(QString, logLine);

    if (!machineId.isNull())
        writeFile(QStringLiteral("/var/lib/dbus/machine-id"), machineId);
    // Replaces the empty listing from init, and must do so before gather, since the addresses for
    // the digest come from there.
    m_commands->addPrinting(QStringLiteral("lshw"), lshw);
    HardwareConfig hardware(m_logger.get(), m_root->path());
    hardware.gather();
    QCOMPARE(hardware.getClientId(), clientId);
    QVERIFY(hasLine(logLine));
    // Asked again, the same id.
    QCOMPARE(hardware.getClientId(), clientId);
}

void TestHardwareConfig::sessionId()
{
    // Built without a root and without gather: the session id depends on neither.
    HardwareConfig hardware(m_logger.get());
    // The time is read on both sides of the call because a second may pass in between. If before
    // is 1000 and after is 1001, an id ending in either number is accepted.
    const quint64 before = quint64(time(nullptr));
    const QString id = hardware.getSessionId();
    const quint64 after = quint64(time(nullptr));

    QVERIFY(id.size() <= 20);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+$")).match(id).hasMatch());
    bool seedFound = false;
    // Only the end of the id is compared with the time, as other digits may stand in front of it.
    for (quint64 seed = before; seed <= after; ++seed)
        seedFound = seedFound || id.endsWith(QString::number(seed));
    QVERIFY2(seedFound, qPrintable(id));
    // The id is made once per object; later calls must return the same one even after the clock
    // has moved on.
    QCOMPARE(hardware.getSessionId(), id);
}

// Until gather has run there is no inventory: nothing may dereference it.
void TestHardwareConfig::beforeGather()
{
    HardwareConfig hardware(m_logger.get(), m_root->path());
    QVERIFY(hardware.getNicXml().isEmpty());
    QVERIFY(hasLine(QStringLiteral("No NIC data available!")));
    QVERIFY(hardware.getMacAddress(QStringLiteral("eth0")).isEmpty());
    // With neither a machine id nor an inventory there is nothing to build an id from. The empty
    // result must not be remembered, or the machine id written next would never be picked up.
    QVERIFY(hardware.getClientId().isEmpty());

    writeFile(QStringLiteral("/var/lib/dbus/machine-id"), QStringLiteral("feedface\n"));
    QCOMPARE(hardware.getClientId(), QStringLiteral("feedface"));
    // Once set, an id stays when the machine id becomes unreadable.
    QFile::remove(m_root->path() + QStringLiteral("/var/lib/dbus/machine-id"));
    QCOMPARE(hardware.getClientId(), QStringLiteral("feedface"));
    // Even the family is empty and the word size 0 here, as gather is what fills them in; the
    // fragment itself is still complete.
    QCOMPARE(hardware.getOsXml(), QStringLiteral("<Os><Nm></Nm><Fm></Fm><Vr></Vr><Bt>0</Bt></Os>"));
}

// Supplies a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestHardwareConfig)
#include "tst_hardwareconfig.moc"
