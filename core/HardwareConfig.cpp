/*
 * Collects a description of the machine from fixed system files, from uname and iwlist, and from
 * NetworkManager over D-Bus. gather() builds the adapter inventory first and then fills the plain
 * members one source after another; the wireless step at the end writes into that same inventory.
 * A source that cannot be read leaves an empty string, a zero or "0" and a log line, and the run
 * goes on. The client and session ids are not part of gather(): they are worked out when asked for
 * and kept in members.
 */
#include "core/HardwareConfig.h"

#include "core/CommandCapture.h"
#include "core/Logger.h"
#include "core/NicData.h"
#include "core/OsReleaseInfo.h"
#include "networkmanager/NMDevice.h"
#include "networkmanager/NMDeviceWifi.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QFile>

#include <cstdlib>
#include <ctime>

using namespace NmDBus;

namespace {

// NetworkManager's wireless capability bits.
constexpr uint CipherWep40 = 0x1;
// These masks are only for reading NetworkManager's value. The numbers stored in a NicRecord use
// other bits, so the two sets must not be mixed.
constexpr uint CipherWep104 = 0x2;
constexpr uint CipherTkip = 0x4;
constexpr uint CipherCcmp = 0x8;
constexpr uint Wpa = 0x10;
constexpr uint Rsn = 0x20;

// The file read as a C reader with a 1024-byte buffer sees it; false when it
// cannot be opened. An empty file has one empty line.
bool readLines(const QString &path, QList<QByteArray> *lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *lines = CommandCapture::splitLines(file.readAll());
    // Callers may use lines.first() without a check because a successful read leaves at least one
    // entry.
    if (lines->isEmpty())
        lines->append(QByteArray());
    return true;
}

// On failure the caller's string is left as it was, which readModel relies on: its model stays
// empty and the second file is tried.
bool readFirstLine(const QString &path, QString *line)
{
    QList<QByteArray> lines;
    if (!readLines(path, &lines))
        return false;
    *line = QString::fromLatin1(lines.first());
    return true;
}

// The text between the first ":" and the next one (or the end), trimmed.
QString fieldAfterColon(const QString &line)
{
    // Sections count from 0, so section 1 is the text after the first colon. "model name : A: B"
    // gives "A", and a line with no colon gives an empty string.
    return line.section(QLatin1Char(':'), 1, 1).trimmed();
}

QString withoutLineEnd(QString line)
{
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    return line;
}

} // namespace

// With an empty root the system paths are used exactly as written.
HardwareConfig::HardwareConfig(Logger *logger) : HardwareConfig(logger, QString()) {}

HardwareConfig::HardwareConfig(Logger *logger, const QString &systemRoot)
    : m_logger(logger), m_systemRoot(systemRoot)
{
}

// Defined here because the header only forward-declares NicData and OsReleaseInfo, and unique_ptr
// needs the complete types to delete them.
HardwareConfig::~HardwareConfig() = default;

QString HardwareConfig::systemPath(const char *path) const
{
    // The two parts are simply joined, so the path must begin with a slash: root "/tmp/r" and
    // "/proc/cpuinfo" give "/tmp/r/proc/cpuinfo".
    return m_systemRoot + QLatin1String(path);
}

// The description is gathered beside the configuration parse, which logs too:
// its lines are written as one block when it is done.
void HardwareConfig::gather()
{
    const Logger::HeldLines block(m_logger);
    m_logger->log(QStringLiteral("Building NIC data."));
    // This must come before gatherSystemInfo(), whose last step looks adapters up in the inventory
    // and gives up when there is none. A repeated gather() replaces the old inventory, so record
    // pointers taken from it must not be kept.
    m_nicData = std::make_unique<NicData>(m_logger);
    m_logger->log(QStringLiteral("---- Gathering Data ----"));
    gatherSystemInfo();
}

void HardwareConfig::gatherSystemInfo()
{
    m_logger->log(QStringLiteral("Parsing OS information..."));
    m_osRelease = std::make_unique<OsReleaseInfo>(m_logger, systemPath(OsReleaseInfo::LsbReleasePath),
                                                  systemPath(OsReleaseInfo::OsReleasePath));
    m_osRelease->read();
    m_osName = QString::fromLatin1(m_osRelease->getName());
    m_osFamily = getOsFamily();
    m_osVersion = QString::fromLatin1(m_osRelease->getVersion());

    m_logger->log(QStringLiteral("Checking OS bit depth."));
    m_bits = detectBits();

    m_logger->log(QStringLiteral("Checking hardware information."));
    m_manufacturer = readManufacturer();
    m_model = readModel();
    m_cpuModel = readCpuModel();
    m_cpuCores = countCpuCores();
    m_memory = readMemory();

    m_logger->log(QStringLiteral("Looking for extra NIC data."));
    readNicCapabilities();
}

// 0 means that uname could not be run, which keeps a failed check apart from a real answer.
int HardwareConfig::detectBits()
{
    QByteArray output;
    if (!CommandCapture::run(QStringLiteral("uname"), {QStringLiteral("-m")}, CommandCapture::ErrorOutput::Inherit,
                             &output)) {
        m_logger->log(QStringLiteral("Unable to determine this machine's bit depth!"));
        return 0;
    }
    const QList<QByteArray> lines = CommandCapture::splitLines(output);
    const QString line = lines.isEmpty() ? QString() : withoutLineEnd(QString::fromLatin1(lines.first()));
    m_logger->log(QStringLiteral("OS bits info : ") + line);
    if (line.contains(QLatin1String("x86_64"))) {
        m_logger->log(QStringLiteral("OS is 64 bits."));
        return 64;
    }
    m_logger->log(QStringLiteral("OS is 32 bits."));
    return 32;
}

QString HardwareConfig::readManufacturer()
{
    QString line;
    if (!readFirstLine(systemPath("/sys/class/dmi/id/sys_vendor"), &line)) {
        m_logger->log(QStringLiteral("Unable to determine the computer manufacturer name."));
        return QString();
    }
    return line.trimmed();
}

// Some firmware leaves product_name empty or "INVALID" and names the model in
// product_version.
QString HardwareConfig::readModel()
{
    QString model;
    if (readFirstLine(systemPath("/sys/class/dmi/id/product_name"), &model)) {
        model = model.trimmed();
    } else {
        m_logger->log(QStringLiteral(
            "Unable to determine the computer model name. Through product_name.  Looking in product_version."));
    }
    // Three cases end up here: product_name could not be read, was blank, or held the placeholder.
    // If product_version cannot be read either, model keeps the value it had.
    if (model.isEmpty() || model == QLatin1String("INVALID")) {
        QString version;
        if (readFirstLine(systemPath("/sys/class/dmi/id/product_version"), &version))
            model = version.trimmed();
    }
    return model;
}

QString HardwareConfig::readCpuModel()
{
    QList<QByteArray> lines;
    if (!readLines(systemPath("/proc/cpuinfo"), &lines)) {
        m_logger->log(QStringLiteral("Unable to determine the CPU model name."));
        return QString();
    }
    for (const QByteArray &line : lines) {
        // The file repeats this line for each processor; the first one is enough.
        if (line.startsWith("model name"))
            return fieldAfterColon(QString::fromLatin1(line));
    }
    return QString();
}

// Counts logical processors, since the kernel writes one "processor" entry for each: four cores
// with two threads each give 8.
int HardwareConfig::countCpuCores()
{
    QList<QByteArray> lines;
    if (!readLines(systemPath("/proc/cpuinfo"), &lines)) {
        m_logger->log(QStringLiteral("Unable to determine the number of CPU cores."));
        return 0;
    }
    int cores = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("processor"))
            ++cores;
    }
    return cores;
}

// "MemTotal:       16318480 kB" gives "16318480".
QString HardwareConfig::readMemory()
{
    QList<QByteArray> lines;
    if (!readLines(systemPath("/proc/meminfo"), &lines)) {
        m_logger->log(QStringLiteral("Unable to determine the number amount of RAM."));
        return QStringLiteral("0");
    }
    for (const QByteArray &line : lines) {
        if (line.startsWith("MemTotal:")) {
            QString value = fieldAfterColon(QString::fromLatin1(line));
            // The value is already trimmed, so its last three characters are the space and "kB".
            // Chopping before the trim could cut the wrong characters.
            value.chop(3);
            return value;
        }
    }
    return QStringLiteral("0");
}

void HardwareConfig::readNicCapabilities()
{
    NetworkManager networkManager(m_logger);
    const std::unique_ptr<QStringList> devices(networkManager.getDevices());
    if (!devices) {
        m_logger->log(QStringLiteral("Network manager returned no valid devices when queried."));
        return;
    }
    if (!m_nicData) {
        m_logger->log(QStringLiteral("ND is null!"));
        return;
    }

    for (const QString &path : *devices) {
        // Two proxies for the same object path: one for the properties common to all devices, one
        // for the wireless ones. The second is read only once the device type is known to be
        // wireless.
        NMDevice device(NmService, path, QDBusConnection::systemBus(), nullptr);
        NMDeviceWifi wifi(NmService, path, QDBusConnection::systemBus(), nullptr);
        const QString interfaceName = device.interfaceName();
        NicRecord *record = m_nicData->findAdapter(interfaceName);
        if (!record) {
            m_logger->log(QStringLiteral("Network manager didn't return any NIC details.  Skipping.  (Interface : ")
                          + interfaceName + QStringLiteral(")"));
            continue;
        }

        // A driver name the inventory already has is kept. This comes before the type check so
        // that wired adapters get their driver filled in too.
        if (record->m_driver.isEmpty()) {
            m_logger->log(QStringLiteral("Found driver name for '") + record->m_interface
                          + QStringLiteral("' from DBus."));
            record->m_driver = device.driver();
            m_logger->log(QStringLiteral("   - Driver : ") + record->m_driver);
        }

        if (device.deviceType() != DeviceTypeWifi)
            continue;

        const uint capabilities = wifi.wirelessCapabilities();
        quint32 encryption = 0;
        // Authentication starts at 1 and encryption at 0, and bits are added on top. A device
        // reporting CipherCcmp and Rsn (0x28) ends with encryption 32 and authentication 9; one
        // reporting all six bits ends with 60 and 13.
        quint32 authentication = 1;
        if (capabilities & CipherWep40)
            encryption += 4;
        if (capabilities & CipherWep104)
            encryption += 8;
        if (capabilities & CipherTkip)
            encryption += 16;
        if (capabilities & CipherCcmp)
            encryption += 32;
        if (capabilities & Wpa)
            authentication += 4;
        if (capabilities & Rsn)
            authentication += 8;

        // Both values still at their start means that none of the six bits was set. If iwlist
        // fails as well, these start values are what the record gets.
        if (authentication == 1 && encryption == 0) {
            m_logger->log(QStringLiteral("Couldn't get capabilities from DBus, trying the hard way."));
            readCapabilitiesByIwlist(interfaceName, &encryption, &authentication);
        }
        record->m_encryptionCaps = encryption;
        record->m_authCaps = authentication;
    }
}

// The wireless tools' view of the adapter, for drivers that tell NetworkManager
// nothing. The interface name goes to iwlist as one argument, as reported.
void HardwareConfig::readCapabilitiesByIwlist(const QString &interfaceName, quint32 *encryption,
                                              quint32 *authentication)
{
    // Bits are only ever added to the caller's values, so the starting 1 in authentication
    // survives. What the first command found also stays when the second one fails.
    QByteArray output;
    if (!CommandCapture::run(QStringLiteral("iwlist"), {interfaceName, QStringLiteral("auth")},
                             CommandCapture::ErrorOutput::Inherit, &output)) {
        m_logger->log(QStringLiteral("Unable to get capabilities by shelling out!"));
        return;
    }
    for (const QByteArray &piece : CommandCapture::splitLines(output)) {
        const QString line = QString::fromLatin1(piece).trimmed();
        if (line.isEmpty() || line.startsWith(interfaceName))
            continue;
        // Whole lines are compared, not prefixes, so "WPA2" does not also count as "WPA".
        if (line == QLatin1String("WPA"))
            *authentication |= 4;
        else if (line == QLatin1String("WPA2"))
            *authentication |= 8;
        else if (line == QLatin1String("CIPHER-TKIP"))
            *encryption |= 16;
        else if (line == QLatin1String("CIPHER-CCMP"))
            *encryption |= 32;
    }

    if (!CommandCapture::run(QStringLiteral("iwlist"), {interfaceName, QStringLiteral("encryption")},
                             CommandCapture::ErrorOutput::Discard, &output)) {
        m_logger->log(QStringLiteral("Unable to run iwlist to get encryption information!"));
        return;
    }
    for (const QByteArray &piece : CommandCapture::splitLines(output)) {
        const QString line = QString::fromLatin1(piece).trimmed();
        if (!line.startsWith(interfaceName))
            continue;
        // The key-size line, e.g. "wlan0     2 key sizes : 40, 104bits".
        const QString sizes = fieldAfterColon(line);
        // The example line gives "40, 104bits" and so sets both bits, 4 and 8. The plain search is
        // enough to tell them apart, because "104" does not contain "40".
        if (sizes.contains(QLatin1String("40")))
            *encryption |= 4;
        if (sizes.contains(QLatin1String("104")))
            *encryption |= 8;
        // Only the first line that starts with the interface name is used, whether or not it lists
        // a known size.
        break;
    }
}

// The machine id is read again on each call and replaces the kept id. If the file is missing, an
// id from an earlier call stays; if it is blank, the adapter digest is used. With neither, the
// result is empty, and a call after gather() can still fill it.
QString HardwareConfig::getClientId()
{
    QString machineId;
    if (readFirstLine(systemPath("/var/lib/dbus/machine-id"), &machineId)) {
        m_clientId = machineId.trimmed();
        m_logger->log(QStringLiteral("Using DBus UUID for client ID."));
    }
    // Without an inventory (no gather yet) there is no digest to fall back on.
    if (m_clientId.isEmpty() && m_nicData) {
        m_clientId = m_nicData->getMacDigest();
        m_logger->log(QStringLiteral("Using home grown ID for client ID."));
    }
    return m_clientId;
}

// A random number followed by the time that seeded it, made once per run.
QString HardwareConfig::getSessionId()
{
    if (m_sessionId.isEmpty()) {
        const unsigned seed = unsigned(time(nullptr));
        srandom(seed);
        const long number = random();
        // The two decimal numbers are joined without a separator: 12345 and 1700000000 give
        // "123451700000000".
        m_sessionId = QString::number(number) + QString::number(seed);
    }
    return m_sessionId;
}

// The names come from system files, so they are escaped to keep markup characters in them from
// breaking the XML. Before gather() the three texts are empty, the family included although
// getOsFamily() already answers, and the bit count is 0.
QString HardwareConfig::getOsXml() const
{
    return QStringLiteral("<Os><Nm>") + m_osName.toHtmlEscaped() + QStringLiteral("</Nm><Fm>")
           + m_osFamily.toHtmlEscaped() + QStringLiteral("</Fm><Vr>") + m_osVersion.toHtmlEscaped()
           + QStringLiteral("</Vr><Bt>") + QString::number(m_bits) + QStringLiteral("</Bt></Os>");
}

QString HardwareConfig::getNicXml() const
{
    if (!m_nicData) {
        m_logger->log(QStringLiteral("No NIC data available!"));
        return QString();
    }
    return m_nicData->toXml();
}

// Without an inventory the answer is an empty string and, unlike in getNicXml(), nothing is
// logged.
QString HardwareConfig::getMacAddress(const QString &interfaceName) const
{
    return m_nicData ? m_nicData->getMacAddress(interfaceName) : QString();
}
