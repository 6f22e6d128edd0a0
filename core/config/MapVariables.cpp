/*
 * Expands the "${...}" tokens of a text. map() first turns doubled backslashes into line breaks,
 * then replaces the fixed tokens in table order, and last works through the "${SETTING_<id>}"
 * tokens one at a time until none is left or the limit is passed. The values come from the
 * Configuration, the hardware description, the network item, the locale, the login session and
 * NetworkManager on the system bus. The computer name read on the way is stored in the
 * Configuration, where other readers find it.
 */
#include "core/config/MapVariables.h"

#include "core/HardwareConfig.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "core/config/SettingIds.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NMDeviceWifi.h"
#include "networkmanager/NMDeviceWired.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QFile>
#include <QLocale>
#include <QUrl>
#include <QtDebug>

#include <functional>
#include <memory>

#include <unistd.h>

using namespace NmDBus;

namespace {

const QLatin1String SettingStart("${SETTING_");

// Ids of the settings whose live value a "${SETTING_" token may ask for.
enum class Source { Live, Manager, Empty };
// Live is read from the connection's settings and Manager from NetworkManager's own state. Empty
// marks an id that is known but has no value, which is not the same as an id missing from the
// table: mapSetting() handles the two differently.
struct ListedSetting
{
    int id;
    Source source;
};
// A new Live entry also needs a case in liveSettingValue(), or it expands to nothing; a new
// Manager entry needs its own branch in managerValue().
const ListedSetting ListedSettings[] = {
    {SettingId::Ssid, Source::Live},
    {SettingId::EapMethod, Source::Live},
    {SettingId::InnerMethod, Source::Live},
    {SettingId::InnerMethodAlias, Source::Live},
    {SettingId::PeapVersion, Source::Live},
    {SettingId::OuterIdentity, Source::Live},
    {SettingId::PreSharedKey, Source::Live},
    {SettingId::KeyManagement, Source::Live},
    {SettingId::ConnectionName, Source::Live},
    {SettingId::TrustedRootCa, Source::Live},
    {SettingId::NetworkManagerAwake, Source::Manager},
    {SettingId::WirelessEnabled, Source::Manager},
    {SettingId::WirelessHardwareEnabled, Source::Manager},
    {SettingId::InterfaceManaged, Source::Empty},
    {SettingId::ClientCertificate, Source::Empty},
    {SettingId::ProcessState, Source::Empty},
    {SettingId::Proxy, Source::Empty},
};

const ListedSetting *findListed(int id)
{
    for (const ListedSetting &setting : ListedSettings) {
        if (setting.id == id)
            return &setting;
    }
    return nullptr;
}

// The first "${SETTING_<id>}" token of the text: where it starts, how long it
// is (to the end of the text when no "}" follows) and its id text.
struct SettingToken
{
    qsizetype start = -1;
    qsizetype length = 0;
    QString idText;
};

// For "x${SETTING_12}y" the start is 1, the length 13 and the id text "12". Without the brace,
// "x${SETTING_12y" gives the same start and length but the id text "12y", which is no number and
// so no listed id.
SettingToken firstSettingToken(const QString &text)
{
    SettingToken token;
    token.start = text.indexOf(SettingStart);
    if (token.start < 0)
        return token;
    const qsizetype close = text.indexOf(QLatin1Char('}'), token.start);
    const qsizetype end = close < 0 ? text.size() : close + 1;
    token.length = end - token.start;
    const qsizetype idStart = token.start + SettingStart.size();
    token.idText = text.mid(idStart, (close < 0 ? text.size() : close) - idStart);
    return token;
}

// The id of a listed setting, or -1.
int listedId(const QString &idText)
{
    // toInt() returns 0 for a text that is not a number, so the flag is needed to tell such a text
    // from a real id 0.
    bool isNumber = false;
    const int id = idText.toInt(&isNumber, 10);
    return isNumber && findListed(id) ? id : -1;
}

} // namespace

MapVariables::MapVariables(Configuration *configuration, XMLConfigParser *parser, Logger *logger)
    : MapVariables(configuration, parser, logger, QString())
{
}

// The root is put in front of the host name file's path; when empty, the machine's own file is
// read.
MapVariables::MapVariables(Configuration *configuration, XMLConfigParser *parser, Logger *logger,
                           const QString &systemRoot)
    : m_configuration(configuration), m_parser(parser), m_logger(logger), m_systemRoot(systemRoot)
{
}

QString MapVariables::map(QString text, Values values)
{
    // Applied to each inserted value and not to the text around it, so markup or address syntax
    // written in the text itself survives.
    const auto insert = [values](const QString &value) {
        switch (values) {
        case Values::PercentEncoded:
            return QString::fromLatin1(QUrl::toPercentEncoding(value));
        case Values::HtmlEscaped:
            // Escaping has to come first; the other way round, the line break elements would be
            // escaped as well.
            return value.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
        case Values::AsIs:
            break;
        }
        return value;
    };

    // Done before any value is inserted, so two backslashes inside a user name or a password stay
    // as they are.
    text = withLineBreaks(text);

    // These fill the session state on every call, whatever the text holds.
    getOs();
    getFullOs();
    getComputerName();

    // Replaced in this order: a value holding a later token is expanded again.
    const std::pair<const char *, std::function<QString()>> variables[] = {
        {"${CURRENT_USER}", [this] { return getCurrentUser(); }},
        {"${USER_NAME}", [this] { return m_configuration->getUserName(); }},
        {"${USERNAME}", [this] { return m_configuration->getUserName(); }},
        {"${PASSWORD}", [this] { return m_configuration->getPassword(); }},
        {"${DOMAIN}", [] { return QString(); }},
        {"${SSID}", [this] { return m_configuration->getSsid(); }},
        {"${BASE_URL}", [] { return QString(); }},
        {"${OS}", [this] { return getOs(); }},
        {"${OS_VERSION}", [this] { return getOsVersion(); }},
        {"${OS_SP}", [] { return QStringLiteral("0"); }},
        {"${FULL_OS}", [this] { return getFullOs(); }},
        {"${VERSION}", [] { return QString(); }},
        {"${COMPUTER_NAME}", [this] { return getComputerName(); }},
        {"${COMPUTER_MANUFACTURER}", [this] { return m_configuration->m_hardwareConfig->getManufacturer(); }},
        {"${COMPUTER_MODEL}", [this] { return m_configuration->m_hardwareConfig->getModel(); }},
        {"${MAC_ADDRESS}", [this] { return getMacAddress(); }},
        {"${IP_ADDRESS}", [this] { return getIpAddress(); }},
        {"${INTERFACE_TYPE}", [this] { return getInterfaceType(); }},
        {"${DRIVER_PROVIDER}", [this] { return getDriverProvider(); }},
        {"${DRIVER_VERSION}", [] { return QStringLiteral("Linux"); }},
        {"${NIC_PROVIDER}", [] { return QString(); }},
        {"${PHYSICAL_NIC_NAME}", [] { return QString(); }},
        {"${NIC_DETAILS}", [] { return QString(); }},
        {"${NETWORK_CONNECTION}", [this] { return getNetworkConnection(); }},
        {"${PHYSICAL_INTERFACE}", [this] { return getPhysicalInterface(); }},
        {"${language_2}", [this] { return getLanguage().toLower(); }},
        {"${LANGUAGE_2}", [this] { return getLanguage().toUpper(); }},
        {"${language_3}", [] { return QString(); }},
        {"${LANGUAGE_3}", [] { return QString(); }},
        {"${country_2}", [this] { return getCountry().toLower(); }},
        {"${COUNTRY_2}", [this] { return getCountry().toUpper(); }},
        {"${country_3}", [] { return QString(); }},
        {"${COUNTRY_3}", [] { return QString(); }},
        {"${arch}", [this] { return QString::number(m_configuration->m_hardwareConfig->getBits()); }},
        {"${ARCH}", [this] { return QString::number(m_configuration->m_hardwareConfig->getBits()); }},
    };
    // Values the text does not ask for are not computed: several cost a D-Bus call.
    for (const auto &variable : variables) {
        const QLatin1String token(variable.first);
        // The value is computed once and replaces every occurrence of the token.
        if (text.contains(token))
            text.replace(token, insert(variable.second()));
    }

    // A live value is expanded again when it holds a token; a value that holds
    // its own token would do so for ever, so the chain is cut off.
    // An encoded value holds no token, so there it ends after one step.
    int listedExpansions = 0;
    while (text.contains(SettingStart)) {
        const int id = listedId(firstSettingToken(text).idText);
        // Only listed ids count towards the limit. An unlisted token is cut out, which shortens
        // the text by at least the ten characters of its prefix, so those passes end by
        // themselves. When the limit is passed, the text is returned with its token still in it.
        if (id >= 0 && ++listedExpansions > MaxSettingExpansions)
            break;
        const QString mapped = mapSetting(text);
        // For an unlisted id the result is the rest of the text, whose inserted values are encoded
        // already; encoding it again would spoil both them and the text around them.
        text = id >= 0 ? insert(mapped) : mapped;
    }
    return text;
}

QString MapVariables::withLineBreaks(QString text)
{
    // The pattern is two backslash characters in the text. Matches are taken from the left, so
    // three in a row give a line break followed by one backslash.
    return text.replace(QLatin1String("\\\\"), QLatin1String("\n"));
}

// Handles the first token only; map() calls it again for the next. With an unlisted id just the
// token goes: "ab${SETTING_x}cd" becomes "abcd". With a listed id the result is the setting's
// value alone, without the text around the token.
QString MapVariables::mapSetting(const QString &text)
{
    const SettingToken token = firstSettingToken(text);
    if (token.start < 0)
        return text;
    qDebug("Looking for number %s.", qPrintable(token.idText));
    const int id = listedId(token.idText);
    if (id < 0) {
        QString rest = text;
        return rest.remove(token.start, token.length);
    }
    qDebug("Looking for %d.", id);
    return settingValue(id);
}

// The id must have passed listedId(), because its table entry is used without a null check.
QString MapVariables::settingValue(int id) const
{
    switch (findListed(id)->source) {
    case Source::Live:
        return liveSettingValue(id);
    case Source::Manager:
        return managerValue(id);
    case Source::Empty:
        break;
    }
    return QString();
}

QString MapVariables::liveSettingValue(int id) const
{
    // Fetched anew for each token and owned here. Without live settings every Live id gives an
    // empty text, even the pre-shared key, which otherwise gives "0" or "1".
    const std::unique_ptr<ConnectionSettings> live(
        SystemUtils().getLiveConnectionSettings(m_logger, m_configuration));
    if (!live)
        return QString();
    switch (id) {
    case SettingId::Ssid: {
        // An SSID is a row of bytes that may contain a zero. Only the part before the first zero
        // is used: the bytes a, b, 0, c give "ab".
        QByteArray ssid = live->getSsid();
        const qsizetype zero = ssid.indexOf('\0');
        if (zero >= 0)
            ssid.truncate(zero);
        return QString::fromLatin1(ssid);
    }
    case SettingId::EapMethod:
        return live->getEap();
    case SettingId::InnerMethod:
    case SettingId::InnerMethodAlias:
    case SettingId::PeapVersion:
        return live->getPhase2Auth();
    case SettingId::OuterIdentity:
        return live->getAnonymousIdentity();
    case SettingId::PreSharedKey:
        // Tells whether a key is present and keeps the key itself out of the text.
        return live->getPsk().isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
    case SettingId::KeyManagement:
        return live->getKeyMgmt();
    case SettingId::ConnectionName:
        return live->getId();
    case SettingId::TrustedRootCa:
        return live->getCaCert();
    }
    return QString();
}

QString MapVariables::managerValue(int id) const
{
    NMManager manager(NmService, NmPath, QDBusConnection::systemBus(), nullptr);
    if (id == SettingId::NetworkManagerAwake) {
        QDBusPendingReply<uint> reply = manager.state();
        reply.waitForFinished();
        // Asleep needs a valid reply that says so; when NetworkManager cannot be asked, the answer
        // is "1", awake.
        const bool asleep = reply.isValid() && isManagerAsleep(reply.value());
        return asleep ? QStringLiteral("0") : QStringLiteral("1");
    }
    // Every Manager id other than the two tested by name ends up at the hardware switch.
    const bool enabled = id == SettingId::WirelessEnabled ? manager.wirelessEnabled() : manager.wirelessHardwareEnabled();
    return enabled ? QStringLiteral("1") : QStringLiteral("0");
}

QString MapVariables::getCurrentUser() const
{
    // getlogin() names the user of the login session, not the owner of the process, and returns
    // null when there is none, as can happen without a terminal. Its buffer may be overwritten by
    // a later call, so the name is copied at once.
    const char *login = getlogin();
    return login ? QString::fromLocal8Bit(login) : QString();
}

QString MapVariables::getOs()
{
    return m_configuration->getOsName();
}

// "10.04" gives "10"; a version without "." gives nothing.
QString MapVariables::getOsVersion()
{
    const QString version = m_configuration->getOsVersion();
    // Only the first dot matters: "10.04.1" gives "10" as well.
    const qsizetype dot = version.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : version.left(dot);
}

QString MapVariables::getFullOs()
{
    return m_configuration->getOsVersion();
}

QString MapVariables::getComputerName()
{
    // An empty name stands for not read yet, so a missing or empty host name file is tried again
    // on every call, and map() makes at least one call each time.
    if (m_configuration->getComputerName().isEmpty())
        loadComputerName();
    return m_configuration->getComputerName();
}

void MapVariables::loadComputerName()
{
    QFile file(m_systemRoot + QStringLiteral("/etc/hostname"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Only the first line counts, and the limit bounds the read if the file holds no line break.
    // The line break must go, or it would end up inside the expanded text.
    QByteArray line = file.readLine(1024);
    if (line.endsWith('\n'))
        line.chop(1);
    m_configuration->setComputerName(QString::fromLatin1(line));
}

// Device paths of old NetworkManager versions end in the hardware address
// ("…/net_00_1b_77_0a_0b_0c", sometimes with "_0" after it); current paths
// are plain numbers, so the device is asked for its address instead.
QString MapVariables::getMacAddress() const
{
    QString path = m_configuration->getDevicePath();
    if (!path.contains(QLatin1Char('_')))
        return deviceHardwareAddress(path);
    // A hardware address brings six underscores, counting the one in front of it. A seventh
    // belongs to the suffix, and "_0" is the two characters dropped here.
    if (path.count(QLatin1Char('_')) > 6)
        path.chop(2);
    // Everything up to the first underscore goes, so "…/net_00_1b_77_0a_0b_0c" leaves
    // "00_1b_77_0a_0b_0c", which becomes "00:1b:77:0a:0b:0c".
    path.remove(0, path.indexOf(QLatin1Char('_')) + 1);
    path.replace(QLatin1Char('_'), QLatin1Char(':'));
    return path;
}

QString MapVariables::deviceHardwareAddress(const QString &devicePath) const
{
    if (devicePath.isEmpty())
        return QString();
    NMDevice device(NmService, devicePath, QDBusConnection::systemBus(), nullptr);
    // The address is read through the proxy for the device's kind, so the kind must be known
    // first. A device that is neither Wi-Fi nor Ethernet gives an empty text.
    const uint type = configuredDeviceKind(device.deviceType());
    if (type == DeviceTypeWifi)
        return NMDeviceWifi(NmService, devicePath, QDBusConnection::systemBus(), nullptr).hwAddress();
    if (type == DeviceTypeEthernet)
        return NMDeviceWired(NmService, devicePath, QDBusConnection::systemBus(), nullptr).hwAddress();
    return QString();
}

QString MapVariables::getIpAddress() const
{
    // Read once into a local, so the check and the query use the same path even if another thread
    // chooses a different device in between.
    const QString path = m_configuration->getDevicePath();
    return path.isEmpty() ? QString() : NetworkManager(nullptr).getIp4AddressString(path);
}

// A kind code as text, not a readable name: "1" or "2" for a selected wired or Wi-Fi device, and
// possibly "5" while the user still has to pick one.
QString MapVariables::getInterfaceType() const
{
    return m_configuration->getInterfaceType();
}

QString MapVariables::getDriverProvider() const
{
    const QString path = m_configuration->getDevicePath();
    if (path.isEmpty())
        return QString();
    return NMDevice(NmService, path, QDBusConnection::systemBus(), nullptr).driver();
}

// The network index is not checked against the document elsewhere, and an
// index out of range must not crash the expansion.
QString MapVariables::getNetworkConnection() const
{
    return m_parser->getNetworkItem(m_configuration->getNetworkIndex()).getName();
}

QString MapVariables::getPhysicalInterface() const
{
    // Without a chosen device there is no name to ask for, and the query is skipped.
    if (m_configuration->getDevicePath().isEmpty())
        return QString();
    return m_configuration->getInterfaceName();
}

QString MapVariables::getLanguage() const
{
    QString language, country;
    splitLocaleName(&language, &country);
    return language;
}

QString MapVariables::getCountry() const
{
    QString language, country;
    splitLocaleName(&language, &country);
    return country;
}

// "en_US" gives "en" and "US"; any other form (the C locale) gives nothing.
void MapVariables::splitLocaleName(QString *language, QString *country) const
{
    // Neither output is written unless there are exactly two parts ("C" gives one), so callers
    // must pass strings that are still empty.
    const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
    if (parts.size() == 2) {
        *language = parts.at(0);
        *country = parts.at(1);
    }
}
