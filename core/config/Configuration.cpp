/*
 * Keeps the selected network, profile, device and credentials behind m_mutex, and the release and
 * computer name behind m_releaseMutex, so that several threads can share one object. Network
 * secrets are tagged with the network and profile index they were set under and are dropped when
 * either changes. Device questions are answered from a DeviceSnapshot, the caller's or a fresh
 * one, and selectInterface() stores what it finds in the shared state. autodetectDevices() narrows
 * the devices by link, then by address, then by the subnets that parseSubnets() reads.
 */
#include "core/config/Configuration.h"

#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "core/config/DeviceSnapshot.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QMutexLocker>

#include <algorithm>

using namespace NmDBus;

namespace {

// Not unset, not the broadcast address and not a link-local (169.254/16) one.
bool isUsableAddress(quint32 address)
{
    return address != 0 && address != 0xFFFFFFFFu && (address & 0xFFFF0000u) != 0xA9FE0000u;
}

// The top bits of an address; bits beyond 32 add nothing. Computed in 64 bits
// so that a full /32 mask needs no shift by the width of the type.
quint32 maskOfLength(int bits)
{
    // A length of 0 or less gives an empty mask. A subnet with that mask has the value 0 and so
    // matches every address.
    if (bits <= 0)
        return 0;
    // For 24 bits the shift is 8, and the cast keeps the low half, 0xFFFFFF00. A length of 40 is
    // treated as 32 and gives a shift of 0.
    return quint32(0xFFFFFFFFull << (32 - qMin(bits, 32)));
}

} // namespace

Configuration::Configuration(Logger *logger, const OsReleaseInfo::Files &releaseFiles)
    : m_logger(logger), m_releaseFiles(releaseFiles)
{
}

Configuration::~Configuration() = default;

// The plain accessors from here on hold m_mutex for one field and hand out a copy. Values that
// must belong together are read with getCredentials(), getNetworkSecrets() or snapshot(), since
// another thread may write between two separate calls.
int Configuration::getNetworkIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_networkIndex;
}

void Configuration::setNetworkIndex(int index)
{
    QMutexLocker lock(&m_mutex);
    m_networkIndex = index;
    // Done under the same lock as the change of index, so no reader can meet the new network with
    // the old one's secrets. Setting the index it already has keeps them; changing away and back
    // does not bring them back.
    dropSecretsOfOtherNetworkLocked();
}

int Configuration::getProfileIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_profileIndex;
}

void Configuration::setProfileIndex(int index)
{
    QMutexLocker lock(&m_mutex);
    m_profileIndex = index;
    dropSecretsOfOtherNetworkLocked();
}

QString Configuration::getUserName() const
{
    QMutexLocker lock(&m_mutex);
    return m_userName;
}

// The user name and password stay when the network or profile changes, because only m_secrets is
// reset then.
void Configuration::setUserName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_userName = name;
}

QString Configuration::getPassword() const
{
    QMutexLocker lock(&m_mutex);
    return m_password;
}

void Configuration::setPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_password = password;
}

QString Configuration::getDevicePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_devicePath;
}

void Configuration::setDevicePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_devicePath = path;
}

QString Configuration::getInterfaceType() const
{
    QMutexLocker lock(&m_mutex);
    return m_interfaceType;
}

void Configuration::setInterfaceType(const QString &type)
{
    QMutexLocker lock(&m_mutex);
    m_interfaceType = type;
}

QString Configuration::getNewConnectionPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_newConnectionPath;
}

void Configuration::setNewConnectionPath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_newConnectionPath = path;
}

bool Configuration::getKeyringValid() const
{
    QMutexLocker lock(&m_mutex);
    return m_keyringValid;
}

void Configuration::setKeyringValid(bool valid)
{
    QMutexLocker lock(&m_mutex);
    m_keyringValid = valid;
}

bool Configuration::getUpdateCredentialsOnly() const
{
    QMutexLocker lock(&m_mutex);
    return m_updateCredentialsOnly;
}

void Configuration::setUpdateCredentialsOnly(bool updateOnly)
{
    QMutexLocker lock(&m_mutex);
    m_updateCredentialsOnly = updateOnly;
}

bool Configuration::getUsesPsk() const
{
    QMutexLocker lock(&m_mutex);
    return m_usesPsk;
}

void Configuration::setUsesPsk(bool usesPsk)
{
    QMutexLocker lock(&m_mutex);
    m_usesPsk = usesPsk;
}

bool Configuration::getUsesDot1x() const
{
    QMutexLocker lock(&m_mutex);
    return m_usesDot1x;
}

void Configuration::setUsesDot1x(bool usesDot1x)
{
    QMutexLocker lock(&m_mutex);
    m_usesDot1x = usesDot1x;
}

QString Configuration::getConnectionUuid() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectionUuid;
}

void Configuration::setConnectionUuid(const QString &uuid)
{
    QMutexLocker lock(&m_mutex);
    m_connectionUuid = uuid;
}

QString Configuration::getSsid() const
{
    QMutexLocker lock(&m_mutex);
    return m_ssid;
}

void Configuration::setSsid(const QString &ssid)
{
    QMutexLocker lock(&m_mutex);
    m_ssid = ssid;
}

// Reads both fields in one hold of the lock, so neither setter can run between the name and the
// password.
Configuration::Credentials Configuration::getCredentials() const
{
    QMutexLocker lock(&m_mutex);
    return {m_userName, m_password};
}

Configuration::NetworkSecrets Configuration::getNetworkSecrets() const
{
    QMutexLocker lock(&m_mutex);
    // Secrets stored under another selection are answered with an empty set rather than handed
    // out.
    if (m_secretsNetworkIndex != m_networkIndex || m_secretsProfileIndex != m_profileIndex)
        return NetworkSecrets();
    return m_secrets;
}

void Configuration::setCaCertificatePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // Has to come before the store: it clears what belongs to another selection and moves the tag
    // to the current one. Without it the path would join old secrets, or getNetworkSecrets() would
    // withhold it for its outdated tag.
    dropSecretsOfOtherNetworkLocked();
    m_secrets.caCertificatePath = path;
}

void Configuration::setPrivateKeyPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    dropSecretsOfOtherNetworkLocked();
    m_secrets.privateKeyPassword = password;
}

// Takes the certificate and its key together, so that a reader never gets the certificate of one
// enrolment with the key of another.
void Configuration::setClientCertificate(const QString &certificatePath, const QString &privateKeyPath)
{
    QMutexLocker lock(&m_mutex);
    dropSecretsOfOtherNetworkLocked();
    m_secrets.clientCertificatePath = certificatePath;
    m_secrets.privateKeyPath = privateKeyPath;
}

// A certificate enrolled for one network, or its key's password, must never be
// written into another network's connection, nor that network's trusted root.
void Configuration::dropSecretsOfOtherNetworkLocked()
{
    // The caller holds m_mutex. Both indexes must match, because two profiles of the same network
    // do not share secrets either.
    if (m_secretsNetworkIndex == m_networkIndex && m_secretsProfileIndex == m_profileIndex)
        return;
    m_secrets = NetworkSecrets();
    m_secretsNetworkIndex = m_networkIndex;
    m_secretsProfileIndex = m_profileIndex;
}

Configuration::Snapshot Configuration::snapshot()
{
    Snapshot values;
    // The release lock is taken on its own, never together with m_mutex.
    values.computerName = getComputerName();
    // These getters may read the release files, so they run before m_mutex is taken and no other
    // thread waits on that lock for the disk.
    values.osVersion = getOsVersion();
    values.osName = getOsName();
    values.connectedWarning = m_connectedWarning;
    values.validationSkipped = m_validationSkipped;
    values.ipRetryCount = m_ipRetryCount;
    values.showHiddenNetworks = m_showHiddenNetworks;

    // What follows is copied in one hold of the lock, so the device path and interface type that
    // selectInterface() stores together are also seen together.
    QMutexLocker lock(&m_mutex);
    values.devicePath = m_devicePath;
    values.interfaceType = m_interfaceType;
    values.userName = m_userName;
    values.connectionPath = m_newConnectionPath;
    values.usesPsk = m_usesPsk;
    values.updateCredentialsOnly = m_updateCredentialsOnly;
    values.ssid = m_ssid;
    return values;
}

QString Configuration::lookupOption(XMLConfigParser *parser, const QString &id) const
{
    // Both indexes are copied in one hold and the lock is released before the parser is searched,
    // so the search uses one selection throughout even if it changes meanwhile.
    int networkIndex = -1;
    int profileIndex = -1;
    {
        QMutexLocker lock(&m_mutex);
        networkIndex = m_networkIndex;
        profileIndex = m_profileIndex;
    }
    // An index that names nothing gives an empty item or profile, which has no
    // options, so the search goes on at the next level.
    const NetworkItem item = parser->getNetworkItem(networkIndex);
    const QString profileValue = item.getProfile(profileIndex).getOptionValue(id);
    // An option present but empty counts as absent here, so a profile cannot blank out a value
    // that its network item or the document gives.
    if (!profileValue.isEmpty())
        return profileValue;
    const QString itemValue = item.getOptionValue(id);
    if (!itemValue.isEmpty())
        return itemValue;
    return parser->getOptionValue(id);
}

QString Configuration::getOsName()
{
    QMutexLocker lock(&m_releaseMutex);
    loadOsReleaseLocked();
    return m_osName;
}

QString Configuration::getOsVersion()
{
    QMutexLocker lock(&m_releaseMutex);
    loadOsReleaseLocked();
    return m_osVersion;
}

// A text set here wins over the release file, since loading fills only empty fields. Setting an
// empty one makes the next getter read the file again.
void Configuration::setOsName(const QString &name)
{
    QMutexLocker lock(&m_releaseMutex);
    m_osName = name;
}

void Configuration::setOsVersion(const QString &version)
{
    QMutexLocker lock(&m_releaseMutex);
    m_osVersion = version;
}

float Configuration::getReleaseNumber()
{
    // Goes through the loading getter, so the order of calls does not matter. A version that is
    // empty or not a plain number, such as "12.04.5", gives 0.
    return getOsVersion().toFloat();
}

QString Configuration::getComputerName() const
{
    QMutexLocker lock(&m_releaseMutex);
    return m_computerName;
}

void Configuration::setComputerName(const QString &name)
{
    QMutexLocker lock(&m_releaseMutex);
    m_computerName = name;
}

// Every reader of the release number goes through here, so it never depends on
// which part of the wizard happened to ask first.
void Configuration::loadOsReleaseLocked()
{
    // The caller holds m_releaseMutex. Once both texts are known the files are left alone; after a
    // failed read they are still empty, and the next getter tries again.
    if (!m_osName.isEmpty() && !m_osVersion.isEmpty())
        return;
    OsReleaseInfo info(m_logger, m_releaseFiles);
    if (!info.read())
        return;
    if (m_osName.isEmpty())
        m_osName = QString::fromLatin1(info.getName());
    if (m_osVersion.isEmpty())
        m_osVersion = QString::fromLatin1(info.getVersion());
}

void Configuration::log(const QString &text) const
{
    logTo(m_logger, text);
}

// A query without the caller's snapshot reads one of its own, so it asks
// afresh; a device that cannot be read is of no kind and has no name.
int Configuration::countDevicesOfType(uint type, DeviceSnapshot *seen)
{
    DeviceSnapshot fresh(m_logger);
    const QList<DeviceSnapshot::Device> *devices = (seen ? seen : &fresh)->devices();
    // No list at all means the devices could not be read and is logged; an empty list is an
    // ordinary answer and simply counts as 0.
    if (!devices) {
        log(QStringLiteral("getDevices() returned a NULL pointer!"));
        return 0;
    }
    return int(std::count_if(devices->cbegin(), devices->cend(),
                             [type](const DeviceSnapshot::Device &device) { return device.kind == type; }));
}

QString Configuration::getInterfaceName()
{
    // getDevicePath() has released m_mutex by the time the device is read, so a slow answer holds
    // up no other thread.
    return DeviceSnapshot::readDevice(getDevicePath()).interfaceName;
}

int Configuration::getDeviceType(const QString &devicePath, DeviceSnapshot *seen)
{
    // With no device selected the answer is -1, and nothing is asked.
    if (devicePath.isEmpty())
        return -1;
    return int(seen ? seen->device(devicePath).kind : DeviceSnapshot::readDevice(devicePath).kind);
}

QStringList Configuration::getInterfaceNames(const QString &kind)
{
    return devicesOfKind(kind, false, QStringLiteral("Attempt to get interface list returned NULL!"), nullptr);
}

QStringList Configuration::getDevicePathsOfType(const QString &kind, DeviceSnapshot *seen)
{
    return devicesOfKind(kind, true, QStringLiteral("Attempt to get interface list information returned NULL!"),
                         seen);
}

// The interface names or the object paths of the devices of kind "1" or "2".
QStringList Configuration::devicesOfKind(const QString &kind, bool paths, const QString &noListMessage,
                                         DeviceSnapshot *seen)
{
    uint type = 0;
    // Only the exact texts "1" and "2" are accepted. The "5" that autodetectDevices() understands
    // is refused here, before any device is looked at.
    if (kind == QLatin1String("1")) {
        type = 1;
    } else if (kind == QLatin1String("2")) {
        type = 2;
    } else {
        log(QStringLiteral("Unknown interface type '") + kind + QStringLiteral("'."));
        return QStringList();
    }

    DeviceSnapshot fresh(m_logger);
    const QList<DeviceSnapshot::Device> *devices = (seen ? seen : &fresh)->devices();
    if (!devices) {
        log(noListMessage);
        return QStringList();
    }
    QStringList result;
    for (const DeviceSnapshot::Device &device : *devices) {
        if (device.kind == type)
            result.append(paths ? device.path : device.interfaceName);
    }
    return result;
}

// Takes the first device bearing the name. When none does, or the list cannot be read, the earlier
// selection stays as it was.
void Configuration::selectInterface(const QString &name)
{
    DeviceSnapshot fresh(m_logger);
    const QList<DeviceSnapshot::Device> *devices = fresh.devices();
    if (!devices) {
        log(QStringLiteral("Attempt to get interface list returned NULL!"));
        return;
    }
    for (const DeviceSnapshot::Device &device : *devices) {
        if (device.interfaceName != name)
            continue;
        // The lock is taken only for the store, after the devices have been read, and covers both
        // fields so that path and type always describe the same device.
        QMutexLocker lock(&m_mutex);
        m_devicePath = device.path;
        // Kinds other than 1 and 2 are stored as "0": a device of kind 3 can be selected, but its
        // type is not kept.
        m_interfaceType = (device.kind == 1 || device.kind == 2) ? QString::number(device.kind) : QStringLiteral("0");
        return;
    }
}

quint32 Configuration::readIp4Address(const QString &devicePath)
{
    return NetworkManager(m_logger).getIp4Address(devicePath);
}

// The size of the result tells the caller how far the search got: none when nothing fits or the
// devices cannot be read, one when the choice is clear, several when it is still open.
QStringList Configuration::autodetectDevices(const QString &subnets, const QString &kindText, DeviceSnapshot *seen)
{
    bool ok = false;
    const int kind = kindText.toInt(&ok, 10);
    if (!ok) {
        log(QStringLiteral("Unable to convert string version of interface type to an integer."));
        return QStringList();
    }
    DeviceSnapshot fresh(m_logger);
    const QList<DeviceSnapshot::Device> *devices = (seen ? seen : &fresh)->devices();
    if (!devices) {
        log(QStringLiteral("Attempt to get interface list returned NULL."));
        return QStringList();
    }

    // Devices of the kind that have link, in the running generation's numbering.
    const float release = getReleaseNumber();
    QStringList linked;
    for (const DeviceSnapshot::Device &device : *devices) {
        log(QStringLiteral("Interface : ") + device.path + QStringLiteral(" is in state ")
            + QString::number(device.state));
        // Kind 5 takes a device of whatever kind, not just wired and wireless ones.
        if ((kind == 5 || device.kind == uint(kind)) && isDeviceActivated(device.state, release)) {
            log(QStringLiteral("Found interface ") + device.path + QStringLiteral(" with link!"));
            linked.append(device.path);
        }
    }
    if (linked.size() == 1)
        log(QStringLiteral("Only found one interface with link.  This must be it."));
    // A single device with link is returned without a look at its address, so one still waiting
    // for an address is found too.
    if (linked.size() <= 1)
        return linked;

    // Among several, those with an address that can carry traffic.
    QStringList addressed;
    for (const QString &path : std::as_const(linked)) {
        const quint32 address = readIp4Address(path);
        log(QStringLiteral("Got interface IP address of ") + QString::number(address));
        if (isUsableAddress(address))
            addressed.append(path);
    }
    // When several have link but none a usable address, the result is empty; it does not fall back
    // to the linked ones.
    if (addressed.size() <= 1)
        return addressed;

    // Among several, those inside one of the network's subnets.
    const QList<Subnet> parsed = parseSubnets(subnets);
    QStringList matched;
    for (const QString &path : std::as_const(addressed)) {
        // The address is asked for again and may have changed or gone since the loop above, hence
        // the second check.
        const quint32 address = readIp4Address(path);
        if (!isUsableAddress(address))
            continue;
        bool matches = false;
        for (const Subnet &subnet : parsed) {
            // Subnet values were masked when parsed, so both sides have their host bits cleared.
            // The loop runs on after a match to log each matching subnet, and the flag keeps the
            // path from being added twice.
            if ((address & subnet.mask) == subnet.value) {
                log(QStringLiteral("Object ") + path + QStringLiteral(" matches subnets clause."));
                matches = true;
            }
        }
        if (matches)
            matched.append(path);
    }
    return matched.isEmpty() ? addressed : matched;
}

QList<Configuration::Subnet> Configuration::parseSubnets(const QString &subnets) const
{
    QList<Subnet> result;
    if (subnets.isEmpty())
        return result;

    // Empty parts are kept, so a trailing semicolon yields an empty entry that is logged and
    // skipped. A malformed entry costs only itself; the others still count.
    const QStringList entries = subnets.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &entry : entries) {
        QStringList octets = entry.split(QLatin1Char('.'));
        if (octets.size() != 4) {
            log(QStringLiteral("The subnet ") + entry
                + QStringLiteral(" wasn't a fully formed subnet of the format x.x.x.x/y."));
            continue;
        }
        octets[3] = octets[3].section(QLatin1Char('/'), 0, 0);
        quint32 value = 0;
        bool converted = true;
        for (const QString &octet : std::as_const(octets)) {
            bool ok = false;
            const int number = octet.toInt(&ok, 10);
            if (!ok) {
                log(QStringLiteral("Unable to convert '") + octet + QStringLiteral("' to an int!"));
                converted = false;
                break;
            }
            // Octets are not range-checked: a number above 255 spills into
            // the neighbouring bits.
            value = (value << 8) | quint32(number);
        }
        if (!converted)
            continue;

        const QStringList parts = entry.split(QLatin1Char('/'));
        if (parts.size() != 2) {
            log(QStringLiteral("The subnet was missing the mask compoenent!"));
            continue;
        }
        bool ok = false;
        const int bits = parts.at(1).toInt(&ok, 10);
        if (!ok) {
            log(QStringLiteral("Unable to convert the mask value of '") + parts.at(1)
                + QStringLiteral("' to an int!"));
            continue;
        }
        const quint32 mask = maskOfLength(bits);
        value &= mask;
        log(QStringLiteral("Converted subnet address/mask to ") + QString::number(qint32(value)));
        result.append({value, mask});
    }
    return result;
}
