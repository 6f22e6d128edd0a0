#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Configuration;
class NmSettingsMap;
struct NmSettingGroup;

// One NetworkManager connection as this program writes it: the settings of the
// profile fill it field by field, and it turns itself into NetworkManager's
// connection dictionary for AddConnection and Update. Saved connections are
// read back into the same record so that settings can compare them.
class ConnectionSettings
{
public:
    ConnectionSettings();

    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString getEap() const { return m_eap; }
    void setEap(const QString &eap) { m_eap = eap; }
    QByteArray getSsid() const { return m_ssid; }
    void setSsid(const QByteArray &ssid) { m_ssid = ssid; }
    // The SSID bytes up to the first zero byte, as Latin-1 text: the form in
    // which saved and wanted SSIDs are compared.
    QString ssidText() const;
    QString getPhase2Auth() const { return m_phase2Auth; }
    void setPhase2Auth(const QString &method) { m_phase2Auth = method; }
    QString getAnonymousIdentity() const { return m_anonymousIdentity; }
    void setAnonymousIdentity(const QString &identity) { m_anonymousIdentity = identity; }
    QString getIdentity() const { return m_identity; }
    void setIdentity(const QString &identity) { m_identity = identity; }
    QString getPsk() const { return m_psk; }
    void setPsk(const QString &psk) { m_psk = psk; }
    QString getUuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    QString getKeyMgmt() const { return m_keyMgmt; }
    void setKeyMgmt(const QString &keyMgmt) { m_keyMgmt = keyMgmt; }
    QString getPassword() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    bool getAutoconnect() const { return m_autoconnect; }
    void setAutoconnect(bool autoconnect) { m_autoconnect = autoconnect; }
    int getPeapVersion() const { return m_peapVersion; }
    void setPeapVersion(int version) { m_peapVersion = version; }
    QString getCaCert() const { return m_caCert; }
    void setCaCert(const QString &path) { m_caCert = path; }

    void setOsVersion(float version) { m_osVersion = version; }

    bool hasInstalledCaFingerprint(const QString &fingerprint) const;
    void addInstalledCaFingerprint(const QString &fingerprint);

    // The password protecting the private key file; made on first use after a
    // reset, so the key file and the connection agree on it.
    QString getPrivateKeyPassword();

    // Clears what belongs to one connection; the uuid, key management, password
    // and certificate paths stay, since later steps of a run still need them.
    void reset();

    // The connection dictionary as the single argument of a D-Bus call. May
    // fill the uuid and take the chosen network's certificate paths and key
    // password from the session state, and records the CA path it used there.
    QList<QVariant> toNmSettingsMap(Configuration *configuration);
    // The same dictionary, unwrapped; what toNmSettingsMap sends.
    NmSettingsMap buildNmSettings(Configuration *configuration);

    // The dictionary's groups that carry fields of this record, one table of
    // keys each: building the dictionary, reading a saved connection back and
    // writing the GConf form all walk them.
    static const NmSettingGroup WirelessGroup;
    static const NmSettingGroup WirelessSecurityGroup;
    static const NmSettingGroup ConnectionGroup;
    static const NmSettingGroup Dot1xGroup;

    // Written directly by the trusted-root and client-certificate settings.
    int m_installedCaCount;
    QString m_clientCert;
    QString m_privateKey;

private:
    void generatePrivateKeyPassword();
    static QString removeBraces(const QString &text);

    QVariantMap build8021xSettings(Configuration *configuration);
    std::optional<QString> takeSessionCertificates(Configuration *configuration);
    void insertPassword(QVariantMap &group, const std::optional<QString> &enrolledKeyPassword) const;
    QVariantMap buildWirelessSecuritySettings() const;
    QVariantMap buildConnectionSettings();
    QVariantMap buildWirelessSettings() const;

    QString m_id;
    QString m_eap;
    QByteArray m_ssid;
    QString m_phase2Auth;
    QString m_anonymousIdentity;
    QString m_identity;
    QString m_psk;
    QString m_uuid;
    QString m_keyMgmt;
    QString m_password;
    bool m_autoconnect;
    int m_peapVersion;
    QString m_caCert;
    QStringList m_installedCaFingerprints;
    QString m_privateKeyPassword;
    float m_osVersion;
};
