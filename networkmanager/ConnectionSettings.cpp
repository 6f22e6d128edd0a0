#include "networkmanager/ConnectionSettings.h"

#include "core/config/Configuration.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/NmSettingGroup.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/NmValue.h"

#include <QRandomGenerator>
#include <QUuid>

namespace {

// From this release on the open authentication algorithm is named explicitly.
constexpr double OpenAuthAlgRelease = 13.1;

// A connection without an SSID is wired; its group carries no keys.
const QString WiredGroupName = QStringLiteral("802-3-ethernet");

using Type = NmSettingGroup::Type;
constexpr int Everywhere = NmSettingGroup::Sent | NmSettingGroup::ReadBack | NmSettingGroup::GConf;
// Sent and read back; GConf has no such key of the same type, or must not hold it.
constexpr int OverDBus = NmSettingGroup::Sent | NmSettingGroup::ReadBack;

} // namespace

// The record's fields in NetworkManager's dictionary. Rows are read back, and
// written to GConf, in their order here; inside a sent group the keys are
// sorted anyway.
const NmSettingGroup ConnectionSettings::WirelessGroup{
    QStringLiteral("802-11-wireless"),
    {
        {QStringLiteral("ssid"), Type::Bytes, &ConnectionSettings::m_ssid, Everywhere},
    }};

const NmSettingGroup ConnectionSettings::WirelessSecurityGroup{
    QStringLiteral("802-11-wireless-security"),
    {
        {QStringLiteral("key-mgmt"), Type::Text, &ConnectionSettings::m_keyMgmt, Everywhere},
        // The pre-shared key goes to the keyring, never to GConf.
        {QStringLiteral("psk"), Type::Text, &ConnectionSettings::m_psk, OverDBus},
    }};

const NmSettingGroup ConnectionSettings::ConnectionGroup{
    QStringLiteral("connection"),
    {
        {QStringLiteral("uuid"), Type::Text, &ConnectionSettings::m_uuid, Everywhere},
        {QStringLiteral("autoconnect"), Type::Boolean, &ConnectionSettings::m_autoconnect, Everywhere},
        {QStringLiteral("id"), Type::Text, &ConnectionSettings::m_id, Everywhere},
    }};

const NmSettingGroup ConnectionSettings::Dot1xGroup{
    QStringLiteral("802-1x"),
    {
        {QStringLiteral("eap"), Type::TextList, &ConnectionSettings::m_eap, Everywhere},
        {QStringLiteral("phase2-auth"), Type::Text, &ConnectionSettings::m_phase2Auth, Everywhere},
        {QStringLiteral("identity"), Type::Text, &ConnectionSettings::m_identity, Everywhere},
        {QStringLiteral("anonymous-identity"), Type::Text, &ConnectionSettings::m_anonymousIdentity, Everywhere},
        // GConf keeps certificates as plain paths, under keys of its own.
        {QStringLiteral("ca-cert"), Type::Certificate, &ConnectionSettings::m_caCert, OverDBus},
        {QStringLiteral("client-cert"), Type::Certificate, &ConnectionSettings::m_clientCert, OverDBus},
        {QStringLiteral("private-key"), Type::Certificate, &ConnectionSettings::m_privateKey, NmSettingGroup::Sent},
        // Sent under a key the EAP method chooses (insertPassword).
        {QStringLiteral("password"), Type::Text, &ConnectionSettings::m_password, NmSettingGroup::ReadBack},
    }};

ConnectionSettings::ConnectionSettings()
{
    reset();
    m_osVersion = 0;
}

QString ConnectionSettings::ssidText() const
{
    return QString::fromLatin1(NmValue::beforeNul(m_ssid));
}

bool ConnectionSettings::hasInstalledCaFingerprint(const QString &fingerprint) const
{
    return m_installedCaFingerprints.contains(fingerprint);
}

void ConnectionSettings::addInstalledCaFingerprint(const QString &fingerprint)
{
    m_installedCaFingerprints.append(fingerprint);
}

QString ConnectionSettings::getPrivateKeyPassword()
{
    if (m_privateKeyPassword.isEmpty())
        generatePrivateKeyPassword();
    return m_privateKeyPassword;
}

void ConnectionSettings::reset()
{
    m_id.clear();
    m_eap.clear();
    m_ssid.clear();
    m_phase2Auth.clear();
    m_anonymousIdentity.clear();
    m_identity.clear();
    m_psk.clear();
    m_privateKeyPassword.clear();
    m_autoconnect = true;
    m_peapVersion = -1;
    m_installedCaCount = 0;
    m_installedCaFingerprints.clear();
}

void ConnectionSettings::generatePrivateKeyPassword()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString password;
    password.reserve(32);
    for (int i = 0; i < 32; ++i)
        password.append(alphabet.at(QRandomGenerator::system()->bounded(alphabet.size())));
    m_privateKeyPassword = password;
}

QString ConnectionSettings::removeBraces(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char('{'));
    result.remove(QLatin1Char('}'));
    return result;
}

QList<QVariant> ConnectionSettings::toNmSettingsMap(Configuration *configuration)
{
    NmSettingsMap::registerType();
    return {QVariant::fromValue(buildNmSettings(configuration))};
}

NmSettingsMap ConnectionSettings::buildNmSettings(Configuration *configuration)
{
    NmSettingsMap map;
    if (!m_eap.isEmpty())
        map.setGroup(Dot1xGroup.name, build8021xSettings(configuration));
    if (!m_ssid.isEmpty() && !m_keyMgmt.isEmpty())
        map.setGroup(WirelessSecurityGroup.name, buildWirelessSecuritySettings());
    if (!m_id.isEmpty())
        map.setGroup(ConnectionGroup.name, buildConnectionSettings());
    if (!m_ssid.isEmpty())
        map.setGroup(WirelessGroup.name, buildWirelessSettings());
    else
        map.setGroup(WiredGroupName, QVariantMap());
    map.setGroup(QStringLiteral("ipv4"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    map.setGroup(QStringLiteral("ipv6"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    return map;
}

QVariantMap ConnectionSettings::build8021xSettings(Configuration *configuration)
{
    const std::optional<QString> enrolledKeyPassword = takeSessionCertificates(configuration);
    QVariantMap group = Dot1xGroup.build(*this);
    if (m_caCert.isEmpty())
        group.insert(QStringLiteral("system-ca-certs"), false);
    insertPassword(group, enrolledKeyPassword);
    return group;
}

// An earlier pass of this run, for this same network, may have installed the
// trusted root or enrolled the client certificate; the session state keeps
// them only for as long as that network stays chosen. The enrolled key's
// password (empty when it has none) is returned while the record uses that
// certificate, nothing otherwise.
std::optional<QString> ConnectionSettings::takeSessionCertificates(Configuration *configuration)
{
    const Configuration::NetworkSecrets secrets =
        configuration ? configuration->getNetworkSecrets() : Configuration::NetworkSecrets();
    if (m_caCert.isEmpty())
        m_caCert = secrets.caCertificatePath;
    if (!m_caCert.isEmpty() && configuration)
        configuration->setCaCertificatePath(m_caCert);

    if (m_clientCert.isEmpty() && !secrets.clientCertificatePath.isEmpty()) {
        m_clientCert = secrets.clientCertificatePath;
        m_privateKey = secrets.privateKeyPath;
    }
    if (m_clientCert.isEmpty() || m_clientCert != secrets.clientCertificatePath)
        return std::nullopt;
    return secrets.privateKeyPassword;
}

// The session's enrolled certificate goes out with its own key's password
// alone, and with none when that key has none: the user's password (the
// record keeps it) is never sent as the password of a key it does not open.
void ConnectionSettings::insertPassword(QVariantMap &group, const std::optional<QString> &enrolledKeyPassword) const
{
    const QString passwordKey = m_eap.toLower() == QLatin1String("tls")
        ? QStringLiteral("private-key-password")
        : QStringLiteral("password");
    if (enrolledKeyPassword && *enrolledKeyPassword != m_privateKeyPassword) {
        if (!enrolledKeyPassword->isEmpty())
            group.insert(passwordKey, *enrolledKeyPassword);
    } else if (!m_privateKeyPassword.isEmpty()) {
        // Secret flags are an unsigned 32-bit number on the bus; 1 means the
        // secret belongs to an agent and is not stored by NetworkManager.
        group.insert(passwordKey, m_privateKeyPassword);
        group.insert(QStringLiteral("private-key-password-flags"), 1u);
    } else if (!enrolledKeyPassword && !m_password.isEmpty()) {
        group.insert(passwordKey, m_password);
    }
}

QVariantMap ConnectionSettings::buildWirelessSecuritySettings() const
{
    QVariantMap group = WirelessSecurityGroup.build(*this);
    if (static_cast<double>(m_osVersion) >= OpenAuthAlgRelease)
        group.insert(QStringLiteral("auth-alg"), QStringLiteral("open"));
    return group;
}

QVariantMap ConnectionSettings::buildConnectionSettings()
{
    if (m_uuid.isEmpty()) {
        m_uuid = QUuid::createUuid().toString();
        // The newer settings interface takes uuids only without braces.
        if (NmDBus::usesNewerGeneration(m_osVersion))
            m_uuid = removeBraces(m_uuid);
    }
    QVariantMap group = ConnectionGroup.build(*this);
    group.insert(QStringLiteral("type"), m_ssid.isEmpty() ? WiredGroupName : WirelessGroup.name);
    return group;
}

QVariantMap ConnectionSettings::buildWirelessSettings() const
{
    QVariantMap group = WirelessGroup.build(*this);
    group.insert(QStringLiteral("mode"), QStringLiteral("infrastructure"));
    if (!m_keyMgmt.isEmpty())
        group.insert(QStringLiteral("security"), WirelessSecurityGroup.name);
    return group;
}
