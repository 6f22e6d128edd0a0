// Variable expansion against the NetworkManager double: the named variables in
// their order, the device variables, and the "${SETTING_" live values read
// from the connection active on the chosen device, including a chain that
// would never end.

#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "networkmanager/NMManager.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"
#include "support/StandInCommands.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

constexpr uint Disconnected = 30;

NmDouble::SettingsMap wirelessConnection(const QString &id, const QByteArray &ssid)
{
    NmDouble::SettingsMap settings;
    settings["connection"] = {{"id", id}, {"type", "802-11-wireless"}, {"uuid", id + "-uuid"}};
    settings["802-11-wireless"] = {{"ssid", ssid}, {"mode", "infrastructure"}};
    settings["802-11-wireless-security"] = {{"key-mgmt", "wpa-eap"}};
    settings["802-1x"] = {{"eap", QStringList{"peap"}},
                          {"phase2-auth", "mschapv2"},
                          {"anonymous-identity", "anon"},
                          {"identity", "alice"}};
    return settings;
}

// A wireless device carrying a saved connection as its active one.
QString deviceWithLiveConnection(const QString &name, const NmDouble::SettingsMap &settings)
{
    const QString device = NmDouble::addWifiDevice(name, name, Disconnected);
    NmDouble::addActiveConnection({device}, NmDouble::addSavedConnection(Service::Manager, settings));
    return device;
}

} // namespace

class TestMapVariables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void named_data();
    void named();
    void versionWithoutDot();
    void firstCallFillsSessionState();
    void device_data();
    void device();
    void liveSettings_data();
    void liveSettings();
    void noLiveConnection();
    void settingChains();
    void managerSettings();
    void percentEncodedValues_data();
    void percentEncodedValues();
    void htmlEscapedValues_data();
    void htmlEscapedValues();

private:
    QString map(const QString &text);

    QTemporaryDir m_root;
    std::unique_ptr<ParsedConfig> m_config;
    std::unique_ptr<HardwareConfig> m_hardware;
    std::unique_ptr<Configuration> m_configuration;
    QString m_liveDevice;
};

void TestMapVariables::initTestCase()
{
    m_config = std::make_unique<ParsedConfig>(configWithItems("<network_item><name>Net ${SSID}</name></network_item>"
                                                              "<network_item><name>Net ${arch}</name></network_item>"));
    QVERIFY(m_config->ok);

    // The machine description of a 32-bit machine made by Acme.
    const QString dmi = m_root.path() + QStringLiteral("/sys/class/dmi/id/");
    QVERIFY(QDir().mkpath(dmi) && QDir().mkpath(m_root.path() + QStringLiteral("/etc")));
    for (const auto &[file, content] : {std::pair{"sys_vendor", "Acme & Co\n"}, std::pair{"product_name", "Model 7\n"}}) {
        QFile out(dmi + QLatin1String(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QFile hostname(m_root.path() + QStringLiteral("/etc/hostname"));
    QVERIFY(hostname.open(QIODevice::WriteOnly));
    hostname.write("host one \nsecond\n");
    hostname.close();

    StandInCommands commands;
    commands.addPrinting(QStringLiteral("uname"), "i686\n");
    commands.addPrinting(QStringLiteral("lshw"), "");
    m_hardware = std::make_unique<HardwareConfig>(&m_config->logger, m_root.path());
    m_hardware->gather();

    m_liveDevice = deviceWithLiveConnection(QStringLiteral("mvlive"), wirelessConnection("Corp", QByteArray("Corp\0", 5)));
}

void TestMapVariables::init()
{
    m_configuration = std::make_unique<Configuration>(&m_config->logger);
    m_configuration->m_hardwareConfig = m_hardware.get();
    m_configuration->setUserName(QStringLiteral("alice"));
    m_configuration->setPassword(QStringLiteral("s3cret"));
    m_configuration->setInterfaceType(QStringLiteral("2"));
    m_configuration->setSsid(QStringLiteral("Campus"));
    // A release that takes the newer NetworkManager path, as the double speaks it.
    m_configuration->setOsName(QStringLiteral("Ubuntu"));
    m_configuration->setOsVersion(QStringLiteral("12.04"));
}

QString TestMapVariables::map(const QString &text)
{
    MapVariables variables(m_configuration.get(), &m_config->document, &m_config->logger, m_root.path());
    return variables.map(text);
}

void TestMapVariables::named_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("networkIndex");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const QString &text, const QString &expected) {
        QTest::newRow(name) << text << "alice" << "s3cret" << -1 << expected;
    };
    row("backslashes", "a\\\\b\\c\\\\\\", "a\nb\\c\n\\");
    row("case counts", "${user_name} ${USER_NAME} ${USERNAME} ${UNKNOWN} $USER_NAME",
        "${user_name} alice alice ${UNKNOWN} $USER_NAME");
    row("empties and SSID", "${PASSWORD}${DOMAIN}${BASE_URL}${VERSION}|${SSID}", "s3cret|Campus");
    row("operating system", "${OS} ${OS_VERSION} ${OS_SP} ${FULL_OS}", "Ubuntu 12 0 12.04");
    row("computer", "${COMPUTER_NAME}|${COMPUTER_MANUFACTURER}|${COMPUTER_MODEL}|${arch}|${ARCH}",
        "host one |Acme & Co|Model 7|32|32");
    row("interface and fixed values", "${INTERFACE_TYPE} ${DRIVER_VERSION}${NIC_PROVIDER}${PHYSICAL_NIC_NAME}${NIC_DETAILS}",
        "2 Linux");
    row("language and country", "${language_2}-${LANGUAGE_2}-${country_2}-${COUNTRY_2}-"
                                "${language_3}${LANGUAGE_3}${country_3}${COUNTRY_3}",
        "de-DE-at-AT-");
    row("no network chosen", "[${NETWORK_CONNECTION}]", "[]");
    QTest::newRow("value with a later token") << "${USER_NAME}" << "u${PASSWORD}" << "s3cret" << -1 << "us3cret";
    QTest::newRow("value with an earlier token") << "${PASSWORD}" << "alice" << "p${USER_NAME}" << -1
                                                 << "p${USER_NAME}";
    QTest::newRow("network name with an earlier token") << "${NETWORK_CONNECTION}" << "alice" << "s3cret" << 0
                                                        << "Net ${SSID}";
    QTest::newRow("network name with a later token") << "${NETWORK_CONNECTION}" << "alice" << "s3cret" << 1
                                                     << "Net 32";
    QTest::newRow("network index out of range") << "[${NETWORK_CONNECTION}]" << "alice" << "s3cret" << 5 << "[]";
}

void TestMapVariables::named()
{
    QFETCH(QString, text);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(int, networkIndex);
    QFETCH(QString, expected);

    m_configuration->setUserName(userName);
    m_configuration->setPassword(password);
    m_configuration->setNetworkIndex(networkIndex);
    QCOMPARE(map(text), expected);
}

void TestMapVariables::versionWithoutDot()
{
    m_configuration->setOsVersion(QStringLiteral("8"));
    QCOMPARE(map(QStringLiteral("[${OS_VERSION}|${FULL_OS}]")), QStringLiteral("[|8]"));
}

void TestMapVariables::firstCallFillsSessionState()
{
    m_configuration->setOsName(QString());
    m_configuration->setOsVersion(QString());
    QCOMPARE(map(QStringLiteral("no variables")), QStringLiteral("no variables"));
    QCOMPARE(m_configuration->getComputerName(), QStringLiteral("host one "));

    OsReleaseInfo release(&m_config->logger);
    if (!release.read())
        QSKIP("this machine's release files cannot be read");
    QCOMPARE(m_configuration->getOsName(), QString::fromLatin1(release.getName()));
    QCOMPARE(m_configuration->getOsVersion(), QString::fromLatin1(release.getVersion()));
}

void TestMapVariables::device_data()
{
    QTest::addColumn<int>("kind"); // 0 none, 1 wired, 2 wireless, 3 path with an address
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no device") << 0 << QString() << "|||";
    QTest::newRow("wired on lo") << 1 << QString() << "78:DD:08:D2:3D:43|dbusmock|lo|127.0.0.1";
    QTest::newRow("wireless") << 2 << QString() << "11:22:33:44:55:66|dbusmock|mvwlan0|";
    QTest::newRow("path with an address") << 3 << "/org/freedesktop/Hal/devices/net_00_1b_77_0a_0b_0c"
                                          << "00:1b:77:0a:0b:0c|||";
    QTest::newRow("path with an address and a suffix") << 3 << "/org/freedesktop/Hal/devices/net_00_1b_77_0a_0b_0c_0"
                                                       << "00:1b:77:0a:0b:0c|||";
    QTest::newRow("path of no device") << 3 << "/org/freedesktop/NetworkManager/Devices/404" << "|||";
}

void TestMapVariables::device()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    static QString wired, wireless;
    if (kind == 1 && wired.isEmpty())
        wired = NmDouble::addEthernetDevice(QStringLiteral("mveth"), QStringLiteral("lo"), Disconnected);
    if (kind == 2 && wireless.isEmpty())
        wireless = NmDouble::addWifiDevice(QStringLiteral("mvwifi"), QStringLiteral("mvwlan0"), Disconnected);
    m_configuration->setDevicePath(kind == 1 ? wired : kind == 2 ? wireless : path);
    QCOMPARE(map(QStringLiteral("${MAC_ADDRESS}|${DRIVER_PROVIDER}|${PHYSICAL_INTERFACE}|${IP_ADDRESS}")), expected);
}

void TestMapVariables::liveSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("SSID, words around it go") << "before ${SETTING_40012} after" << "Corp";
    QTest::newRow("first listed token wins") << "${SETTING_40013}/${SETTING_40014}" << "peap";
    QTest::newRow("phase 2") << "${SETTING_40042}${SETTING_40046}" << "mschapv2";
    QTest::newRow("outer identity") << "${SETTING_40015}" << "anon";
    QTest::newRow("key management") << "${SETTING_40025}" << "wpa-eap";
    QTest::newRow("connection id") << "${SETTING_40043}" << "Corp";
    QTest::newRow("no pre-shared key") << "${SETTING_40019}" << "0";
    QTest::newRow("unlisted tokens disappear") << "a${SETTING_99999}b${SETTING_abc}c${SETTING_}d" << "abcd";
    QTest::newRow("listed, no closing brace") << "x ${SETTING_40012" << "Corp";
    QTest::newRow("unlisted, no closing brace") << "x ${SETTING_999 y" << "x ";
    QTest::newRow("always empty") << "a ${SETTING_40041} b" << "";
    QTest::newRow("named variables first") << "${SETTING_${arch}}" << "";
}

void TestMapVariables::liveSettings()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    m_configuration->setDevicePath(m_liveDevice);
    QCOMPARE(map(text), expected);
}

void TestMapVariables::noLiveConnection()
{
    m_configuration->setDevicePath(NmDouble::addWifiDevice(QStringLiteral("mvidle"), QStringLiteral("mvidle0"),
                                                           Disconnected));
    QCOMPARE(map(QStringLiteral("${SETTING_40019}")), QString());
    QCOMPARE(map(QStringLiteral("${SETTING_40012}")), QString());
}

// A live value holding a token is expanded again; one holding its own token
// would be for ever, and is cut off with the token left in place.
void TestMapVariables::settingChains()
{
    m_configuration->setDevicePath(deviceWithLiveConnection(QStringLiteral("mvchain"),
                                                            wirelessConnection("${SETTING_40012}", "Chained")));
    QCOMPARE(map(QStringLiteral("${SETTING_40043}")), QStringLiteral("Chained"));

    m_configuration->setDevicePath(deviceWithLiveConnection(QStringLiteral("mvloop"),
                                                            wirelessConnection("Loop ${SETTING_40043}", "Loop")));
    QCOMPARE(map(QStringLiteral("${SETTING_40043}")), QStringLiteral("Loop ${SETTING_40043}"));
}

void TestMapVariables::managerSettings()
{
    const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
    const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
    QCOMPARE(map(QStringLiteral("${SETTING_40038}")), QStringLiteral("1"));
    QCOMPARE(map(QStringLiteral("${SETTING_40039}")), QStringLiteral("1"));
    QCOMPARE(map(QStringLiteral("${SETTING_40040}")), QStringLiteral("1"));

    NMManager proxy(managerInterface, manager, QDBusConnection::systemBus(), nullptr);
    QDBusPendingReply<> sleep = proxy.Sleep(true);
    sleep.waitForFinished();
    QVERIFY(!sleep.isError());
    NmDouble::setProperty(Service::Manager, manager, managerInterface, QStringLiteral("WirelessEnabled"), false);
    NmDouble::setWirelessHardwareEnabled(false);
    QCOMPARE(map(QStringLiteral("${SETTING_40038}")), QStringLiteral("0"));
    QCOMPARE(map(QStringLiteral("${SETTING_40039}")), QStringLiteral("0"));
    QCOMPARE(map(QStringLiteral("${SETTING_40040}")), QStringLiteral("0"));
    proxy.Sleep(false).waitForFinished();
}

// Form data and queries: inserted values are encoded, so they can neither add
// fields nor be expanded again; the administrator's text is left alone.
void TestMapVariables::percentEncodedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("form fields") << "u=${USER_NAME}&p=${PASSWORD}&os=${OS}" << "a+b&c=d e%"
                                 << "u=a%2Bb%26c%3Dd%20e%25&p=s3cret&os=Ubuntu";
    QTest::newRow("unreserved and UTF-8") << "u=${USER_NAME}" << "Az09-._~/é" << "u=Az09-._~%2F%C3%A9";
    QTest::newRow("template text kept") << "a=%41+b&${USER_NAME}=?" << "x" << "a=%41+b&x=?";
    QTest::newRow("value with a later token") << "u=${USER_NAME}" << "${PASSWORD}" << "u=%24%7BPASSWORD%7D";
    QTest::newRow("live value") << "${SETTING_40015}" << "x" << "anon";
    QTest::newRow("live value with a token") << "${SETTING_40043}" << "x" << "Enc%20%24%7BSETTING_40043%7D";
}

void TestMapVariables::percentEncodedValues()
{
    QFETCH(QString, text);
    QFETCH(QString, userName);
    QFETCH(QString, expected);
    static const QString loopDevice = deviceWithLiveConnection(
        QStringLiteral("mvencoded"), wirelessConnection("Enc ${SETTING_40043}", "Enc"));
    m_configuration->setDevicePath(QTest::currentDataTag() == QLatin1String("live value") ? m_liveDevice : loopDevice);
    m_configuration->setUserName(userName);
    MapVariables variables(m_configuration.get(), &m_config->document, &m_config->logger, m_root.path());
    QCOMPARE(variables.map(text, MapVariables::Values::PercentEncoded), expected);
}

// Labels with the administrator's markup: inserted values show as text.
void TestMapVariables::htmlEscapedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("markup in a value") << "<i>Hi</i> ${USER_NAME}!" << "<b>bob</b><img src=\"x.png\"> & co"
                                       << "<i>Hi</i> &lt;b&gt;bob&lt;/b&gt;&lt;img src=&quot;x.png&quot;&gt; &amp; co!";
    QTest::newRow("line breaks") << "${USER_NAME}\\\\end" << "a\nb" << "a<br>b\nend";
    QTest::newRow("live value") << "<i>${SETTING_40043}</i>" << "x" << "&lt;b&gt;Lab&lt;/b&gt; &amp; co";
}

void TestMapVariables::htmlEscapedValues()
{
    QFETCH(QString, text);
    QFETCH(QString, userName);
    QFETCH(QString, expected);
    static const QString device =
        deviceWithLiveConnection(QStringLiteral("mvescaped"), wirelessConnection("<b>Lab</b> & co", "Lab"));
    m_configuration->setDevicePath(device);
    m_configuration->setUserName(userName);
    MapVariables variables(m_configuration.get(), &m_config->document, &m_config->logger, m_root.path());
    QCOMPARE(variables.map(text, MapVariables::Values::HtmlEscaped), expected);
}

int main(int argc, char **argv)
{
    // The language and country variables read the system locale.
    qputenv("LC_ALL", "de_AT.UTF-8");
    QCoreApplication app(argc, argv);
    TestMapVariables test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapvariables.moc"
