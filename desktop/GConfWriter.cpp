/*
 * Stores a network connection or the system proxy in GConf by composing a dump as text and loading
 * it with gconftool-2. For a connection, a script unpacked from the program's resources first puts
 * the secret into the keyring; then the settings are written under a new connection number. Both
 * uses meet in writeEntryFile, which creates the entry file, and loadEntryFile, which loads and
 * deletes it. The same ConnectionSettings object passes through both steps of a connection, so a
 * UUID made for the keyring item is still there when the entries are built.
 */
#include "desktop/GConfWriter.h"

#include "core/CommandCapture.h"
#include "core/Logger.h"
#include "core/WorkingFile.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/NmSettingGroup.h"
#include "networkmanager/NmValue.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

using namespace NmDBus;

namespace {

const QString GConfTool = QStringLiteral("gconftool-2");
const QString KeytoolResource = QStringLiteral(":/scripts/gkeyring.py");
// The timestamp every connection written here carries.
const QString FixedTimestamp = QStringLiteral("1258500855");

// The keys of the entries are relative to this base: base "/system" with key "http_proxy/host"
// sets /system/http_proxy/host.
const QString Header = QStringLiteral("<gconfentryfile>\n\t<entrylist base=\"%1\">\n");
const QString Footer = QStringLiteral("\t</entrylist>\n</gconfentryfile>\n");

// The secret of one connection and where the desktop's applet looks for it.
struct KeyringSecret
{
    QString value;
    // These two go into both the item's name and its attributes, for example setting-name=802-1x
    // and setting-key=password. A secret stored under another pair would not be found by a search
    // for these attributes.
    QString settingName;
    QString settingKey;
};

// The SSID alone decides between wireless and wired; a record with an empty SSID is written as an
// Ethernet connection.
bool isWireless(const ConnectionSettings &settings)
{
    return !settings.getSsid().isEmpty();
}

// The entry of a key the connection record's table shares with GConf, in the
// layout of its type; empty when the record leaves the key out.
QString tableEntry(const ConnectionSettings &settings, const NmSettingGroup::Key &key, const QString &prefix)
{
    // A key without the GConf form gets an invalid value, so it takes the same way out as a key
    // the record leaves unset.
    const QVariant value = (key.forms & NmSettingGroup::GConf) ? NmSettingGroup::value(key, settings) : QVariant();
    if (!value.isValid())
        return QString();
    const QString name = prefix + key.name;
    switch (key.type) {
    case NmSettingGroup::Type::Text:
        return GConfWriter::makeStringEntry(name, value.toString());
    case NmSettingGroup::Type::TextList:
        // Just the first item is written. first() requires a list with at least one item, so a
        // valid value of this type must not be an empty list.
        return GConfWriter::makeStringListEntry(name, value.toStringList().first());
    case NmSettingGroup::Type::Bytes:
        // The older applet reads an SSID only up to its first zero byte.
        return GConfWriter::makeIntListEntry(name, NmValue::beforeNul(value.toByteArray()));
    case NmSettingGroup::Type::Boolean:
        // GConf holds these as text.
        return GConfWriter::makeStringEntry(name, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    // Certificates give no entry here; add8021xEntries writes its certificate keys itself, after
    // the table's.
    case NmSettingGroup::Type::Certificate:
        break;
    }
    return QString();
}

// Number 4 and a group named "connection" give "4/connection/", to which the key's name is added.
QString groupPrefix(const QString &number, const NmSettingGroup &group)
{
    return number + QLatin1Char('/') + group.name + QLatin1Char('/');
}

// Every key of the group that GConf shares, in the table's order.
QString tableEntries(const ConnectionSettings &settings, const NmSettingGroup &group, const QString &number)
{
    const QString prefix = groupPrefix(number, group);
    QString entries;
    for (const NmSettingGroup::Key &key : group.keys)
        entries += tableEntry(settings, key, prefix);
    return entries;
}

// A wired connection does not count as open even without key management, so storeSecrets goes on
// to look for a secret for it.
bool isOpen(const ConnectionSettings &settings)
{
    return isWireless(settings) && settings.getKeyMgmt().isEmpty();
}

// The wait status of the keyring script as the shell would report it: 256
// times the exit code, the signal number after a crash, -1 when it never ran.
int runWithSecretOnInput(const QString &program, const QStringList &arguments, const QString &secret)
{
    // The program is started directly with its argument list, without a shell, so spaces or quotes
    // in a connection's name need no quoting. Standard output is dropped, while the script's error
    // output appears on this program's own.
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -1;
    process.write(secret.toUtf8());
    // Closing the channel gives the script its end of input; a script that reads to the end would
    // otherwise wait forever. The wait below has no time limit, where Qt's default would give up
    // after 30 seconds.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit)
        return process.exitCode();
    return process.exitCode() * 256;
}

bool runGConfTool(const QStringList &arguments, QByteArray *output)
{
    return CommandCapture::run(GConfTool, arguments, CommandCapture::ErrorOutput::Discard, output);
}

} // namespace

// Only the folder's address is kept, so the folder must outlive the writer.
GConfWriter::GConfWriter(Logger *logger, const WorkingFolder &folder) : m_logger(logger), m_folder(&folder) {}

// The path is worked out anew at each call from a fixed name, which lets separate methods create,
// run and remove the same file. Two writers on one folder would therefore share their files.
QString GConfWriter::keytoolPath() const
{
    return m_folder->filePath(QStringLiteral("keytool.py"));
}

QString GConfWriter::entryFilePath() const
{
    return m_folder->filePath(QStringLiteral("gconf.config"));
}

QStringList GConfWriter::workingFiles() const
{
    return {keytoolPath(), entryFilePath()};
}

// The script must exist before storeSecrets runs it, and is removed afterwards whether the rest
// worked or not. A failed createKeytoolScript has no script left to remove here, since it cleans
// up after itself. The settings pointer is used unchecked and must not be null.
bool GConfWriter::writeUserConnection(ConnectionSettings *settings)
{
    if (!createKeytoolScript()) {
        m_logger->log(QStringLiteral("Failed to create the keytool script!"));
        return false;
    }
    bool written = storeSecrets(*settings);
    // The assignment inside the condition runs writeConfigData only once the secret is stored, and
    // keeps its result as the return value. A connection whose secret could not be stored thus
    // gets no GConf entries.
    if (!written)
        m_logger->log(QStringLiteral("Unable to create the user's password (or PSK)."));
    else if (!(written = writeConfigData(*settings)))
        m_logger->log(QStringLiteral("Unable to create the network profile configuration."));
    WorkingFile(keytoolPath()).remove();
    return written;
}

bool GConfWriter::createKeytoolScript()
{
    // A resource path exists only inside this program. The interpreter is a separate process, so
    // the script has to be copied to a real file first.
    QFile resource(KeytoolResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        m_logger->log(QStringLiteral("Unable to open the keytool from the resources file."));
        return false;
    }
    const QByteArray text = resource.readAll();
    resource.close();

    WorkingFile script(keytoolPath());
    if (!script.create() || !script.write(text)) {
        m_logger->log(QStringLiteral("Unable to create keytool file!"));
        script.remove();
        return false;
    }
    // Everyone may read and execute the script, and the mode lets nobody write it. It is set after
    // the text is written.
    if (!script.setMode(0555)) {
        m_logger->log(QStringLiteral("Unable to chmod the key tool!"));
        script.remove();
        return false;
    }
    // The script is run next; it must not be open for writing any more.
    if (!script.close()) {
        m_logger->log(QStringLiteral("Unable to create keytool file!"));
        script.remove();
        return false;
    }
    return true;
}

// One keyring item per connection: the pre-shared key, else the private-key
// password of a TLS connection, else the 802.1X password. The secret goes to
// the script's standard input ("-w -"), never into its argument list, where
// every local user could read it.
bool GConfWriter::storeSecrets(ConnectionSettings &settings)
{
    // The keyring item is filed under the UUID, so one has to exist before the attributes are
    // built. addConnectionEntries asks for it again and, finding it set, keeps it.
    ensureUuid(settings);
    if (isOpen(settings)) {
        m_logger->log(QStringLiteral("Network is open, not setting a password."));
        return true;
    }

    KeyringSecret secret;
    const bool psk = !settings.getPsk().isEmpty();
    if (psk) {
        secret = {settings.getPsk(), QStringLiteral("802-11-wireless-security"), QStringLiteral("psk")};
    } else {
        m_logger->log(QStringLiteral("Using EAP method.   Method type is : ") + settings.getEap());
        // The method is compared in upper case, so "tls" matches too. A TLS connection goes on
        // even when its private-key password is empty; for the other methods an empty password
        // ends the attempt with false.
        if (settings.getEap().toUpper() == QLatin1String("TLS")) {
            secret = {settings.getPrivateKeyPassword(), QStringLiteral("802-1x"),
                      QStringLiteral("nma-private-key-password")};
        } else if (!settings.getPassword().isEmpty()) {
            secret = {settings.getPassword(), QStringLiteral("802-1x"), QStringLiteral("password")};
        } else {
            m_logger->log(QStringLiteral("Configuration appeared to be 802.1X, but no password was found!?"));
            return false;
        }
    }

    // The parts are joined with slashes: a connection with the id Office and a pre-shared key
    // gives "Network secret for Office/802-11-wireless-security/psk".
    const QString name = QStringLiteral("Network secret for ") + settings.getId() + QLatin1Char('/')
                         + secret.settingName + QLatin1Char('/') + secret.settingKey;
    const QString attributes = QStringLiteral("connection-uuid=") + settings.getUuid()
                               + QStringLiteral(",setting-name=") + secret.settingName
                               + QStringLiteral(",setting-key=") + secret.settingKey;
    const QString script = keytoolPath();
    // The logged command stops at -w and holds no secret; this line is left out for a pre-shared
    // key.
    if (!psk)
        m_logger->log(QStringLiteral("Executing : ") + script + QStringLiteral(" -s -n '") + name
                      + QStringLiteral("' -p ") + attributes + QStringLiteral(" -w"));

    const int status = runWithSecretOnInput(QString::fromLatin1(Interpreter),
                                            {QString::fromLatin1(Isolated), script, QStringLiteral("-s"),
                                             QStringLiteral("-n"), name, QStringLiteral("-p"), attributes,
                                             QStringLiteral("-w"), QStringLiteral("-")},
                                            secret.value);
    // Any status but 0 is a failure, including -1 for a script that did not start. An exit code of
    // 2 appears in the log as 512.
    if (status == 0)
        return true;
    if (psk)
        m_logger->log(QStringLiteral("Error creating PSK!!"));
    else
        m_logger->log(QStringLiteral("Error creating password!!  Error : ") + QString::number(status));
    return false;
}

// The dump is read through a pipe: no file at a fixed name is written for it.
QString GConfWriter::getNextConnectionIdFromDump()
{
    QByteArray dump;
    // When the tool cannot be run, the number comes from the settings service on the system bus
    // instead.
    if (!runGConfTool({QStringLiteral("--dump"), QString::fromLatin1(ConnectionsBase)}, &dump)) {
        m_logger->log(QStringLiteral("Failed to run gconftool-2, will attempt to use the older configuration id "
                                     "selection method."));
        return getNextConnectionId();
    }

    static const QRegularExpression digits(QStringLiteral("([0-9]+)"));
    // Starting at -1 makes the first connection number 0 when the dump holds none. With
    // connections 0 and 3 in it, the highest is 3 and the result 4; the gap at 1 and 2 is not
    // filled.
    qint64 highest = -1;
    const QList<QByteArray> lines = CommandCapture::splitLines(dump);
    for (const QByteArray &line : lines) {
        if (!line.contains("connection/id"))
            continue;
        const QString text = QString::fromUtf8(line);
        m_logger->log(QStringLiteral("Found connection of '") + text + QStringLiteral("'."));
        // The first run of digits in the line is taken, which is the directory number: 12 for a
        // key of 12/connection/id. A line without digits gives an empty capture, whose conversion
        // fails, and is passed over.
        const QRegularExpressionMatch match = digits.match(text);
        bool converted = false;
        const qint64 number = match.captured(1).toLongLong(&converted);
        if (converted && number > highest) {
            highest = number;
            m_logger->log(QStringLiteral("Found highest connection of ") + QString::number(number));
        }
    }
    return QString::number(highest + 1);
}

// Numbers from here on start at 1001, clear of the ones the dump would give.
QString GConfWriter::getNextConnectionId()
{
    OrgFreedesktopNetworkManagerSettingsInterface userSettings(UserSettingsService, SettingsPath08,
                                                               QDBusConnection::systemBus());
    const QStringList paths = connectionPaths(userSettings.ListConnections());
    m_logger->log(QStringLiteral("There are ") + QString::number(paths.size()) + QStringLiteral(" setting(s)."));

    // The number must stand at the very end of the object path: one ending in /Settings/7 gives 7.
    // A path without it is logged and skipped, and the others still count.
    static const QRegularExpression trailingDigits(QStringLiteral("([0-9]+)$"));
    qint64 largest = 0;
    for (const QString &path : paths) {
        m_logger->log(QStringLiteral("Checking : ") + path);
        const QRegularExpressionMatch match = trailingDigits.match(path);
        if (!match.hasMatch()) {
            m_logger->log(QStringLiteral("Error parsing connection list path!"));
            continue;
        }
        const QString value = match.captured(1);
        m_logger->log(QStringLiteral("Value = ") + value);
        bool converted = false;
        const qint64 number = value.toLongLong(&converted);
        // The match holds digits only, so the conversion fails just for a number too large for 64
        // bits.
        if (!converted) {
            m_logger->log(QStringLiteral("Unable to convert string to a number! (In getNextConnectionId() --  value = ")
                          + value + QStringLiteral(", match = ") + QString::number(match.capturedStart(1))
                          + QStringLiteral(", Path = ") + path + QStringLiteral(")"));
            continue;
        }
        largest = std::max(largest, number);
    }
    // A largest path number of 7 gives 1008.
    return QString::number(largest + 1001);
}

bool GConfWriter::writeConfigData(ConnectionSettings &settings)
{
    // The number is chosen once and passed to each step, since it is the directory that holds all
    // groups of this connection. Choosing it again later could split the groups over two
    // directories.
    const QString number = getNextConnectionIdFromDump();
    QString entries;
    if (isWireless(settings)) {
        addWirelessEntries(settings, entries, number);
        addSecurityEntries(settings, entries, number);
    } else {
        addWiredEntries(settings, entries, number);
    }
    // This runs for wired connections as well; for wireless ones the method itself checks whether
    // 802.1X is in use.
    add8021xEntries(settings, entries, number);
    addConnectionEntries(settings, entries, number);
    addIpEntries(settings, entries, number);

    if (!writeEntryFile(QString::fromLatin1(ConnectionsBase), entries, QStringLiteral("writeConfigData")))
        return false;
    // writeEntryFile leaves its file in place on success, and the load must follow at once, as it
    // is also what deletes the file.
    if (!loadEntryFile()) {
        m_logger->log(QStringLiteral("Unable to install created config using gconftool-2!!!"));
        return false;
    }
    return true;
}

void GConfWriter::addWirelessEntries(const ConnectionSettings &settings, QString &out, const QString &number)
{
    out += makeStringEntry(number + QStringLiteral("/802-11-wireless/mode"), QStringLiteral("infrastructure"));
    out += makeStringEntry(number + QStringLiteral("/802-11-wireless/name"), QStringLiteral("802-11-wireless"));
    // This entry names the group that addSecurityEntries writes under the same condition. The two
    // tests have to stay alike, or the connection would refer to a security group that is not
    // there.
    if (!settings.getKeyMgmt().isEmpty())
        out += makeStringEntry(number + QStringLiteral("/802-11-wireless/security"),
                               QStringLiteral("802-11-wireless-security"));
    out += tableEntries(settings, ConnectionSettings::WirelessGroup, number);
}

// The pre-shared key lives in the keyring only.
void GConfWriter::addSecurityEntries(const ConnectionSettings &settings, QString &out, const QString &number)
{
    if (settings.getKeyMgmt().isEmpty()) {
        m_logger->log(QStringLiteral("Network is open, not setting security."));
        return;
    }
    out += tableEntries(settings, ConnectionSettings::WirelessSecurityGroup, number);
    out += makeStringEntry(number + QStringLiteral("/802-11-wireless-security/name"),
                           QStringLiteral("802-11-wireless-security"));
}

void GConfWriter::addWiredEntries(const ConnectionSettings &, QString &out, const QString &number)
{
    // addConnectionEntries writes the type for wireless connections only, so the wired type is set
    // here.
    out += makeOneLineStringEntry(number + QStringLiteral("/connection/type"), QStringLiteral("802-3-ethernet"));
    out += makeOneLineStringEntry(number + QStringLiteral("/802-3-ethernet/name"), QStringLiteral("802-3-ethernet"));
}

void GConfWriter::add8021xEntries(const ConnectionSettings &settings, QString &out, const QString &number)
{
    const QString keyMgmt = settings.getKeyMgmt();
    // Only wireless connections can be turned away: one with key management "wpa-psk" stops here,
    // while a wired one passes with whatever it holds.
    if (isWireless(settings) && keyMgmt != QLatin1String("ieee8021x") && keyMgmt != QLatin1String("wpa-eap")) {
        m_logger->log(QStringLiteral("Configuration doesn't use 802.1X.  Skipping that part of the config."));
        return;
    }
    const NmSettingGroup &group = ConnectionSettings::Dot1xGroup;
    const QString prefix = groupPrefix(number, group);
    // The table is walked here rather than through tableEntries because an extra key may have to
    // follow "eap". PEAP version 0 is written as "0"; a negative version adds nothing.
    for (const NmSettingGroup::Key &key : group.keys) {
        out += tableEntry(settings, key, prefix);
        // A forced PEAP version, which only GConf carries, follows the method.
        if (key.name == QLatin1String("eap") && settings.getEap().toUpper() == QLatin1String("PEAP")
            && settings.getPeapVersion() >= 0)
            out += makeStringEntry(prefix + QStringLiteral("phase1-peapver"),
                                   QString::number(settings.getPeapVersion()));
    }
    // Empty values are left out altogether instead of being written as empty strings.
    const auto addIfSet = [&](const QString &key, const QString &value) {
        if (!value.isEmpty())
            out += makeStringEntry(prefix + key, value);
    };
    // The same CA value goes under two keys, the setting's own and the one with the nma-path
    // prefix. The client certificate and private key are written under their prefixed keys only.
    addIfSet(QStringLiteral("ca-cert"), settings.getCaCert());
    addIfSet(QStringLiteral("nma-path-ca-cert"), settings.getCaCert());
    addIfSet(QStringLiteral("nma-path-client-cert"), settings.m_clientCert);
    addIfSet(QStringLiteral("nma-path-private-key"), settings.m_privateKey);
    out += makeStringEntry(prefix + QStringLiteral("name"), QStringLiteral("802-1x"));
}

void GConfWriter::addConnectionEntries(ConnectionSettings &settings, QString &out, const QString &number)
{
    // After storeSecrets this changes nothing. It comes before the table is read so that the
    // entries are built from a record that has a UUID.
    ensureUuid(settings);
    const QString prefix = number + QStringLiteral("/connection/");
    out += tableEntries(settings, ConnectionSettings::ConnectionGroup, number);
    if (isWireless(settings))
        out += makeStringEntry(prefix + QStringLiteral("type"), QStringLiteral("802-11-wireless"));
    out += makeStringEntry(prefix + QStringLiteral("name"), QStringLiteral("connection"));
    out += makeOneLineStringEntry(prefix + QStringLiteral("timestamp"), FixedTimestamp);
}

// The addressing is the same for each connection: IPv4 is automatic, IPv6 is ignored, and the
// settings are not consulted. The empty lists still state their element type, int for IPv4 and
// string for IPv6.
void GConfWriter::addIpEntries(const ConnectionSettings &, QString &out, const QString &number)
{
    const QString ipv4 = number + QStringLiteral("/ipv4/");
    const QString ipv6 = number + QStringLiteral("/ipv6/");
    const QString ints = QStringLiteral("int");
    const QString strings = QStringLiteral("string");
    out += makeOneLineEmptyListEntry(ipv4 + QStringLiteral("addresses"), ints);
    out += makeOneLineEmptyListEntry(ipv4 + QStringLiteral("dns"), ints);
    out += makeOneLineStringEntry(ipv4 + QStringLiteral("method"), QStringLiteral("auto"));
    out += makeOneLineStringEntry(ipv4 + QStringLiteral("name"), QStringLiteral("ipv4"));
    out += makeOneLineEmptyListEntry(ipv4 + QStringLiteral("routes"), ints);
    out += makeOneLineEmptyListEntry(ipv6 + QStringLiteral("addresses"), strings);
    out += makeOneLineEmptyListEntry(ipv6 + QStringLiteral("dns"), strings);
    out += makeOneLineStringEntry(ipv6 + QStringLiteral("method"), QStringLiteral("ignore"));
    out += makeOneLineStringEntry(ipv6 + QStringLiteral("name"), QStringLiteral("ipv6"));
    out += makeOneLineEmptyListEntry(ipv6 + QStringLiteral("routes"), strings);
}

// A failed load used to end the whole program; it is now only logged and
// reported, so the setting stays on the problem list.
bool GConfWriter::createProxyConfig(int mode, const QString &host, const QString &port)
{
    // Modes 1 and unknown ones are refused before anything is written, so GConf keeps its present
    // proxy settings.
    if (mode == 1) {
        m_logger->log(QStringLiteral("Auto detect isn't supported at the system level."));
        return false;
    }
    if (mode != 0 && mode != 2 && mode != 3) {
        m_logger->log(QStringLiteral("Unknown proxy setting of ") + QString::number(mode) + QStringLiteral("!!"));
        return false;
    }
    const bool on = mode != 0;
    // The host parameter has two uses: the proxy's host in mode 2 and the configuration URL in
    // mode 3. Mode 2 with "proxy" and "8080" gives on, "proxy", 8080 and an empty URL. Mode 3
    // gives on, an empty host, port 0 and the URL; mode 0 gives off, an empty host, port 0 and an
    // empty URL.
    const QString proxyHost = mode == 2 ? host : QString();
    const QString proxyPort = mode == 2 ? port : QStringLiteral("0");
    const QString url = mode == 3 ? host : QString();
    // gconftool-2 rejects an empty int yet exits 0: a manual proxy given
    // without a port keeps the port GConf holds.
    const QString portEntry = proxyPort.isEmpty() ? QString()
                                                  : makeIntEntry(QStringLiteral("http_proxy/port"),
                                                                 QStringLiteral("/schemas/system/http_proxy/port"),
                                                                 proxyPort);
    // Host and URL are written even when empty, so that changing the mode clears what the previous
    // one had set.
    const QString entries =
        makeBoolEntry(QStringLiteral("http_proxy/use_http_proxy"),
                      QStringLiteral("/schemas/system/http_proxy/use_http_proxy"), on)
        + makeSchemaStringEntry(QStringLiteral("http_proxy/host"), QStringLiteral("/schemas/system/http_proxy/host"),
                                proxyHost)
        + portEntry
        + makeSchemaStringEntry(QStringLiteral("proxy/autoconfig_url"),
                                QStringLiteral("/schemas/system/proxy/autoconfig_url"), url);

    if (!writeEntryFile(QStringLiteral("/system"), entries, QStringLiteral("createProxyConfig")))
        return false;
    if (!loadEntryFile()) {
        m_logger->log(QStringLiteral("Unable to install created proxy config using gconftool-2!!!"));
        return false;
    }
    return true;
}

// An existing UUID is kept, which makes repeated calls harmless and keeps the keyring item and the
// entries on one value.
void GConfWriter::ensureUuid(ConnectionSettings &settings)
{
    if (settings.getUuid().isEmpty())
        settings.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool GConfWriter::writeEntryFile(const QString &base, const QString &entries, const QString &caller)
{
    WorkingFile file(entryFilePath());
    // Only the header goes through arg(); the entries are joined on afterwards, so a percent sign
    // in a name or value stays as it is. They must arrive already escaped, as the make functions
    // deliver them.
    const QByteArray text = (Header.arg(escape(base)) + entries + Footer).toUtf8();
    // The steps stop at the first failure. Closing counts as one of them, because gconftool-2
    // reads the file by its path next and needs the complete text.
    if (!file.create() || !file.write(text) || !file.close()) {
        m_logger->log(QStringLiteral("Unable to create temporary configuration file in ") + caller
                      + QStringLiteral("."));
        file.remove();
        return false;
    }
    return true;
}

bool GConfWriter::loadEntryFile()
{
    const QString path = entryFilePath();
    QByteArray output;
    const bool loaded = runGConfTool({QStringLiteral("--load"), path}, &output);
    // The file goes whether or not the load worked, so the result is taken first. The tool's
    // output is collected but not used.
    WorkingFile(path).remove();
    return loaded;
}

QString GConfWriter::escape(const QString &text)
{
    QString escaped = text;
    // The ampersand must be replaced first; done later, it would escape the ampersands the other
    // two replacements bring in. Quotes stay as they are, which suits element text, but the base
    // stands in an attribute and so must not contain a double quote.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

QString GConfWriter::makeStringEntry(const QString &key, const QString &value)
{
    return QStringLiteral("\t<entry>\n\t\t<key>") + escape(key) + QStringLiteral("</key>\n\t\t<value>\n\t\t\t<string>")
           + escape(value) + QStringLiteral("</string>\n\t\t</value>\n\t</entry>\n");
}

// The single value is wrapped in a list because the key's type in GConf is a list of strings, even
// with one item.
QString GConfWriter::makeStringListEntry(const QString &key, const QString &value)
{
    return QStringLiteral("\t<entry>\n\t\t<key>") + escape(key)
           + QStringLiteral("</key>\n\t\t<value>\n<list type=\"string\">\n\t\t\t<value>\n\t\t\t\t<string>")
           + escape(value) + QStringLiteral("</string>\n\t\t\t</value>\n</list>\n\t\t</value>\n\t</entry>\n");
}

// Each byte as a signed 8-bit number: 0xE9 is written as -23.
QString GConfWriter::makeIntListEntry(const QString &key, const QByteArray &bytes)
{
    QString text = QStringLiteral("\t<entry>\n\t\t<key>") + escape(key)
                   + QStringLiteral("</key>\n\t\t<value>\n\t\t\t<list type=\"int\">\n");
    // Plain char is unsigned on some platforms, and the cast keeps the numbers the same on all of
    // them: the bytes 0x41 and 0xE9 give 65 and -23. No bytes give an empty list.
    for (const char byte : bytes)
        text += QStringLiteral("\t\t\t\t<value>\n\t\t\t\t\t<int>") + QString::number(static_cast<signed char>(byte))
                + QStringLiteral("</int>\n\t\t\t\t</value>\n");
    return text + QStringLiteral("\t\t\t</list>\n\t\t</value>\n\t</entry>\n");
}

QString GConfWriter::makeOneLineStringEntry(const QString &key, const QString &value)
{
    return QStringLiteral("<entry><key>") + escape(key) + QStringLiteral("</key><value><string>") + escape(value)
           + QStringLiteral("</string></value></entry>\n");
}

// The type goes in unescaped, so it has to be a plain word such as the "int" and "string" that
// addIpEntries passes.
QString GConfWriter::makeOneLineEmptyListEntry(const QString &key, const QString &type)
{
    return QStringLiteral("<entry><key>") + escape(key) + QStringLiteral("</key><value><list type=\"") + type
           + QStringLiteral("\"></list></value></entry>\n");
}

QString GConfWriter::makeBoolEntry(const QString &key, const QString &schemaKey, bool value)
{
    return QStringLiteral("\t<entry>\n\t\t<key>") + escape(key) + QStringLiteral("</key>\n\t\t<schema_key>")
           + escape(schemaKey) + QStringLiteral("</schema_key>\n\t\t<value>\n\t\t\t<bool>")
           + (value ? QStringLiteral("true") : QStringLiteral("false"))
           + QStringLiteral("</bool>\n\t\t</value>\n\t</entry>\n");
}

// Same layout as makeStringEntry with the schema key added between key and value. The schema key
// is an absolute path, while the key is relative to the base.
QString GConfWriter::makeSchemaStringEntry(const QString &key, const QString &schemaKey, const QString &value)
{
    return QStringLiteral("\t<entry>\n\t\t<key>") + escape(key) + QStringLiteral("</key>\n\t\t<schema_key>")
           + escape(schemaKey) + QStringLiteral("</schema_key>\n\t\t<value>\n\t\t\t<string>") + escape(value)
           + QStringLiteral("</string>\n\t\t</value>\n\t</entry>\n");
}

// No line break after the value's start tag nor after the entry: the next
// entry follows on the same line.
QString GConfWriter::makeIntEntry(const QString &key, const QString &schemaKey, const QString &value)
{
    return QStringLiteral("\t<entry>\n\t\t<key>") + escape(key) + QStringLiteral("</key>\n\t\t<schema_key>")
           + escape(schemaKey) + QStringLiteral("</schema_key>\n\t\t<value>\t\t\t<int>") + escape(value)
           + QStringLiteral("</int>\n\t\t\t</value>\n\t</entry>");
}
