#include "networkmanager/ConnectionSettings.h"

#include "core/config/Configuration.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/NmSettingsMap.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// From this release on the open authentication algorithm is named explicitly.
constexpr double OpenAuthAlgRelease = 13.1;

} // namespace

ConnectionSettings::ConnectionSettings()
{
    reset();
    m_osVersion = 0;
}

QString ConnectionSettings::ssidText() const
{
    const int end = m_ssid.indexOf('\0');
    return QString::fromLatin1(end < 0 ? m_ssid : m_ssid.left(end));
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

// NetworkManager takes a certificate given by path as the bytes of a file URL
// with a terminating NUL, which is part of the value. The path keeps the file
// system's own bytes (UTF-8), which NetworkManager also requires.
QByteArray ConnectionSettings::toCertificatePath(const QString &path)
{
    QByteArray value = "file://" + QFile::encodeName(path);
    value.append('\0');
    return value;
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
        map.setGroup(QStringLiteral("802-1x"), build8021xSettings(configuration));
    if (!m_ssid.isEmpty() && !m_keyMgmt.isEmpty())
        map.setGroup(QStringLiteral("802-11-wireless-security"), buildWirelessSecuritySettings());
    if (!m_id.isEmpty())
        map.setGroup(QStringLiteral("connection"), buildConnectionSettings());
    if (!m_ssid.isEmpty())
        map.setGroup(QStringLiteral("802-11-wireless"), buildWirelessSettings());
    else
        map.setGroup(QStringLiteral("802-3-ethernet"), QVariantMap());
    map.setGroup(QStringLiteral("ipv4"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    map.setGroup(QStringLiteral("ipv6"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    return map;
}

QVariantMap ConnectionSettings::build8021xSettings(Configuration *configuration)
{
    QVariantMap group;
    group.insert(QStringLiteral("eap"), QStringList{m_eap});
    if (!m_phase2Auth.isEmpty())
        group.insert(QStringLiteral("phase2-auth"), m_phase2Auth);
    if (!m_identity.isEmpty())
        group.insert(QStringLiteral("identity"), m_identity);
    if (!m_anonymousIdentity.isEmpty())
        group.insert(QStringLiteral("anonymous-identity"), m_anonymousIdentity);

    // An earlier pass of this run, for this same network, may have installed
    // the trusted root or enrolled the client certificate; the session state
    // keeps them only for as long as that network stays chosen. The enrolled
    // key's password is sent in place of the user's, which the record keeps.
    const Configuration::NetworkSecrets secrets =
        configuration ? configuration->getNetworkSecrets() : Configuration::NetworkSecrets();
    if (m_caCert.isEmpty())
        m_caCert = secrets.caCertificatePath;
    if (m_caCert.isEmpty()) {
        group.insert(QStringLiteral("system-ca-certs"), false);
    } else {
        group.insert(QStringLiteral("ca-cert"), toCertificatePath(m_caCert));
        if (configuration)
            configuration->setCaCertificatePath(m_caCert);
    }

    if (m_clientCert.isEmpty() && !secrets.clientCertificatePath.isEmpty()) {
        m_clientCert = secrets.clientCertificatePath;
        m_privateKey = secrets.privateKeyPath;
    }
    const QString enrolledKeyPassword = !m_clientCert.isEmpty() && m_clientCert == secrets.clientCertificatePath
        ? secrets.privateKeyPassword
        : QString();
    if (!m_clientCert.isEmpty())
        group.insert(QStringLiteral("client-cert"), toCertificatePath(m_clientCert));

    const QString passwordKey = m_eap.toLower() == QLatin1String("tls")
        ? QStringLiteral("private-key-password")
        : QStringLiteral("password");
    if (!m_privateKeyPassword.isEmpty()) {
        // Secret flags are an unsigned 32-bit number on the bus; 1 means the
        // secret belongs to an agent and is not stored by NetworkManager.
        group.insert(passwordKey, m_privateKeyPassword);
        group.insert(QStringLiteral("private-key-password-flags"), 1u);
    } else if (!enrolledKeyPassword.isEmpty()) {
        group.insert(passwordKey, enrolledKeyPassword);
    } else if (!m_password.isEmpty()) {
        group.insert(passwordKey, m_password);
    }

    if (!m_privateKey.isEmpty())
        group.insert(QStringLiteral("private-key"), toCertificatePath(m_privateKey));
    return group;
}

QVariantMap ConnectionSettings::buildWirelessSecuritySettings() const
{
    QVariantMap group;
    if (!m_keyMgmt.isEmpty())
        group.insert(QStringLiteral("key-mgmt"), m_keyMgmt);
    if (!m_psk.isEmpty())
        group.insert(QStringLiteral("psk"), m_psk);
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
    QVariantMap group;
    group.insert(QStringLiteral("uuid"), m_uuid);
    if (!m_autoconnect)
        group.insert(QStringLiteral("autoconnect"), false);
    group.insert(QStringLiteral("id"), m_id);
    group.insert(QStringLiteral("type"),
                 m_ssid.isEmpty() ? QStringLiteral("802-3-ethernet") : QStringLiteral("802-11-wireless"));
    return group;
}

QVariantMap ConnectionSettings::buildWirelessSettings() const
{
    QVariantMap group;
    group.insert(QStringLiteral("mode"), QStringLiteral("infrastructure"));
    if (!m_keyMgmt.isEmpty())
        group.insert(QStringLiteral("security"), QStringLiteral("802-11-wireless-security"));
    group.insert(QStringLiteral("ssid"), m_ssid);
    return group;
}
