// The connection record and the dictionary it builds for NetworkManager:
// which groups appear and in what order, the value types, the fallbacks taken
// from the session state, and what reset keeps.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NmSettingsMap.h"

#include <QDBusArgument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A certificate as NetworkManager takes it: a file URL with its NUL byte.
QByteArray certificateValue(const char *path)
{
    return QByteArray("file://") + path + QByteArray(1, '\0');
}

} // namespace

// Builds dictionaries from records and looks at the groups, value types and fallbacks in them.
// init() and cleanup() run around every test function and every data row, so a CA path that one
// build records in the session state does not reach the next.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupsInOrder_data();
    void groupsInOrder();
    void marshalledAsNestedDictionary();
    void trustedRootAndClientCertificate();
    void passwordKey_data();
    void passwordKey();
    void uuidAndAuthAlgByRelease_data();
    void uuidAndAuthAlgByRelease();
    void resetKeepsConnectionWideFields();
    void privateKeyPasswordIsMadeOncePerReset();

private:
    // The three depend on each other in the order declared: the log file lies in the directory,
    // and the configuration is given a plain pointer to the logger.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<Configuration> m_configuration;
};

void TestConnectionSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_logger = std::make_unique<Logger>(m_dir->filePath(QStringLiteral("test.log")));
    m_configuration = std::make_unique<Configuration>(m_logger.get());
}

// Taken down in the reverse order of init(), so the configuration does not outlive its logger, nor
// the log its directory.
void TestConnectionSettings::cleanup()
{
    m_configuration.reset();
    m_logger.reset();
    m_dir.reset();
}

void TestConnectionSettings::groupsInOrder_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<QString>("keyMgmt");
    QTest::addColumn<QString>("eap");
    // The exact list of groups, in the order built.
    QTest::addColumn<QStringList>("groups");

    const QString ipv4 = QStringLiteral("ipv4");
    const QString ipv6 = QStringLiteral("ipv6");
    // Key management is set in this row too, yet no security group is expected: the empty SSID
    // makes the connection a wired one.
    QTest::newRow("wired 802.1X, key management ignored without SSID")
        << "Wired" << QByteArray() << "wpa-eap" << "peap"
        << QStringList{"802-1x", "connection", "802-3-ethernet", ipv4, ipv6};
    QTest::newRow("Wi-Fi PEAP")
        << "Campus" << QByteArray("campus") << "wpa-eap" << "peap"
        << QStringList{"802-1x", "802-11-wireless-security", "connection", "802-11-wireless", ipv4, ipv6};
    // An empty EAP method leaves out "802-1x", while the key management alone is enough for the
    // security group.
    QTest::newRow("WPA-Personal")
        << "Home" << QByteArray("home") << "wpa-psk" << ""
        << QStringList{"802-11-wireless-security", "connection", "802-11-wireless", ipv4, ipv6};
    QTest::newRow("open")
        << "Cafe" << QByteArray("cafe") << "" << ""
        << QStringList{"connection", "802-11-wireless", ipv4, ipv6};
    // The name decides whether there is a "connection" group; the wireless and address groups are
    // built without it.
    QTest::newRow("no name: no connection group")
        << "" << QByteArray("cafe") << "" << ""
        << QStringList{"802-11-wireless", ipv4, ipv6};
}

void TestConnectionSettings::groupsInOrder()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, ssid);
    QFETCH(QString, keyMgmt);
    QFETCH(QString, eap);
    QFETCH(QStringList, groups);

    ConnectionSettings settings;
    settings.setId(id);
    settings.setSsid(ssid);
    settings.setKeyMgmt(keyMgmt);
    settings.setEap(eap);
    const NmSettingsMap map = settings.buildNmSettings(m_configuration.get());

    QCOMPARE(map.groupNames(), groups);
    // The extra parentheses keep the commas and braces of the initialiser from being split into
    // macro arguments.
    QCOMPARE(map.group("ipv4"), (QVariantMap{{"method", "auto"}}));
    if (ssid.isEmpty()) {
        // The group exists, as the list above has shown, but holds no keys.
        QVERIFY(map.group("802-3-ethernet").isEmpty());
    } else {
        const QVariantMap wireless = map.group("802-11-wireless");
        QCOMPARE(wireless.value("ssid").toByteArray(), ssid);
        QCOMPARE(wireless.value("mode").toString(), QStringLiteral("infrastructure"));
        // The wireless group refers to its security group exactly when key management is set, so
        // the open rows must not have the key.
        QCOMPARE(wireless.contains("security"), !keyMgmt.isEmpty());
    }
    if (id.isEmpty()) {
        // The uuid is made together with the "connection" group; a build without a name leaves the
        // record's uuid empty.
        QVERIFY(settings.getUuid().isEmpty());
    } else {
        const QVariantMap connection = map.group("connection");
        QCOMPARE(connection.value("id").toString(), id);
        QCOMPARE(connection.value("type").toString(),
                 ssid.isEmpty() ? QStringLiteral("802-3-ethernet") : QStringLiteral("802-11-wireless"));
        // The uuid made by the build is also stored in the record, which is how later builds can
        // send the same one.
        QCOMPARE(connection.value("uuid").toString(), settings.getUuid());
        // These records keep the default of starting by themselves, and that default is expressed
        // by leaving the key out. The marshalling test sets false and finds the key present.
        QVERIFY(!connection.contains("autoconnect"));
    }
}

// The one argument of AddConnection and Update: a{sa{sv}} with the groups in
// the order built (a plain QMap of groups would sort them).
void TestConnectionSettings::marshalledAsNestedDictionary()
{
    ConnectionSettings settings;
    settings.setId("Campus");
    settings.setSsid("campus");
    settings.setKeyMgmt("wpa-eap");
    settings.setEap("peap");
    // Set to false so that the key is in the dictionary and its type can be checked below.
    settings.setAutoconnect(false);
    const QList<QVariant> arguments = settings.toNmSettingsMap(m_configuration.get());
    QCOMPARE(arguments.size(), 1);
    // QtDBus chooses the marshalling by the type held in the QVariant, so the argument has to hold
    // NmSettingsMap itself and not a generic map.
    QCOMPARE(arguments.first().userType(), qMetaTypeId<NmSettingsMap>());

    QDBusArgument argument;
    argument << arguments.first().value<NmSettingsMap>();
    // The signature is a dictionary from group name to a dictionary from key to variant.
    // NetworkManager declares its argument with this signature, and D-Bus does not convert between
    // signatures.
    QCOMPARE(argument.currentSignature(), QStringLiteral("a{sa{sv}}"));

    const NmSettingsMap map = arguments.first().value<NmSettingsMap>();
    QCOMPARE(map.groupNames().first(), QStringLiteral("802-1x"));
    QCOMPARE(map.group("802-1x").value("eap").userType(), int(QMetaType::QStringList));
    // Neither the record nor the session state has a CA path here, so the build says explicitly,
    // as a real boolean, that the system's certificates are not used. With a CA path the key is
    // absent, as the next test shows.
    QCOMPARE(map.group("802-1x").value("system-ca-certs").userType(), int(QMetaType::Bool));
    QCOMPARE(map.group("802-1x").value("system-ca-certs").toBool(), false);
    QCOMPARE(map.group("connection").value("autoconnect").userType(), int(QMetaType::Bool));
    QCOMPARE(map.group("802-11-wireless").value("ssid").userType(), int(QMetaType::QByteArray));
}

void TestConnectionSettings::trustedRootAndClientCertificate()
{
    // A CA path only in the session state is taken, sent as a NUL-terminated
    // file URL in the file system's bytes (UTF-8), whatever letters it holds.
    m_configuration->setCaCertificatePath(QString::fromUtf8("/home/zoë/.certificates/Réseau Campus-CA.pem"));
    // The certificate, its key and the key's password are set in the session state only; the
    // record below holds just the user's own data.
    m_configuration->setClientCertificate("/home/u/.certificates/client.der", "/home/u/.certificates/client.key");
    m_configuration->setPrivateKeyPassword("keypass");

    ConnectionSettings settings;
    settings.setId("Campus");
    settings.setSsid("campus");
    settings.setKeyMgmt("wpa-eap");
    settings.setEap("tls");
    settings.setIdentity("alice");
    settings.setPassword("alice-password");
    QVariantMap group = settings.buildNmSettings(m_configuration.get()).group("802-1x");

    QCOMPARE(group.value("ca-cert").userType(), int(QMetaType::QByteArray));
    QCOMPARE(group.value("ca-cert").toByteArray(), certificateValue("/home/zoë/.certificates/Réseau Campus-CA.pem"));
    QCOMPARE(group.value("client-cert").toByteArray(),
             certificateValue("/home/u/.certificates/client.der"));
    QCOMPARE(group.value("private-key").toByteArray(),
             certificateValue("/home/u/.certificates/client.key"));
    QCOMPARE(group.value("private-key-password").toString(), QStringLiteral("keypass"));
    // The key password came from the session state and the record made none of its own, so no
    // flags go with it. passwordKey() covers the case where they do.
    QVERIFY(!group.contains("private-key-password-flags"));
    QVERIFY(!group.contains("system-ca-certs"));
    QCOMPARE(group.value("identity").toString(), QStringLiteral("alice"));
    // The build copies the paths it fell back on into the record, so a caller can read afterwards
    // which certificates were sent.
    QCOMPARE(settings.getCaCert(), m_configuration->getNetworkSecrets().caCertificatePath);
    QCOMPARE(settings.m_clientCert, m_configuration->getNetworkSecrets().clientCertificatePath);
    // The key's password goes out in the user's place; the user's stays in the
    // record, and a second build sends the same.
    QCOMPARE(settings.getPassword(), QStringLiteral("alice-password"));
    // By now the record holds the certificate paths itself, and still the key password from the
    // session state has to be chosen over the user's password.
    QCOMPARE(settings.buildNmSettings(m_configuration.get()).group("802-1x"), group);

    // A CA path in the record is recorded in the session state for later passes.
    ConnectionSettings other;
    // No SSID is needed for this part: the EAP method alone brings up the group that carries the
    // CA certificate.
    other.setId("Other");
    other.setEap("peap");
    other.setCaCert("/tmp/other-ca.pem");
    other.buildNmSettings(m_configuration.get());
    // The record's path has replaced the one set at the top of this test, so a path in the record
    // wins over the session state and not the other way round.
    QCOMPARE(m_configuration->getNetworkSecrets().caCertificatePath, QStringLiteral("/tmp/other-ca.pem"));
}

void TestConnectionSettings::passwordKey_data()
{
    QTest::addColumn<QString>("eap");
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<bool>("generateKeyPassword");
    // The key under which the one password is expected; the test demands that the other of the two
    // keys is absent.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("flags");

    // The method's name is matched without regard to case, or "TLS" would send its password under
    // "password".
    QTest::newRow("TLS in capitals, generated key password") << "TLS" << "" << true << "private-key-password" << true;
    QTest::newRow("PEAP, user password only") << "peap" << "secret" << false << "password" << false;
    // A password generated by the record displaces the user's, and the method still picks the key:
    // "peap" puts the generated one under "password".
    QTest::newRow("both: only the generated one") << "peap" << "secret" << true << "password" << true;
}

void TestConnectionSettings::passwordKey()
{
    QFETCH(QString, eap);
    QFETCH(QString, userPassword);
    QFETCH(bool, generateKeyPassword);
    QFETCH(QString, key);
    QFETCH(bool, flags);

    ConnectionSettings settings;
    settings.setEap(eap);
    settings.setPassword(userPassword);
    // The getter makes the password on its first call, so calling it is what puts the record into
    // the state under test. Rows that want no generated password must not call it.
    const QString generated = generateKeyPassword ? settings.getPrivateKeyPassword() : QString();
    const QVariantMap group = settings.buildNmSettings(m_configuration.get()).group("802-1x");

    QCOMPARE(group.value(key).toString(), generateKeyPassword ? generated : userPassword);
    const QString otherKey = key == "password" ? "private-key-password" : "password";
    QVERIFY(!group.contains(otherKey));
    QCOMPARE(group.contains("private-key-password-flags"), flags);
    if (flags) {
        // The flags must be an unsigned integer on the bus; a plain int literal in the dictionary
        // would travel as a signed one.
        QCOMPARE(group.value("private-key-password-flags").userType(), int(QMetaType::UInt));
        QCOMPARE(group.value("private-key-password-flags").toUInt(), 1u);
    }
}

// The rows lie on both sides of two changes: braces around the uuid are gone between 10.04 and
// 11.1, and "auth-alg" appears between 12.04 and 13.1.
void TestConnectionSettings::uuidAndAuthAlgByRelease_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("braces");
    QTest::addColumn<bool>("authAlg");

    QTest::newRow("10.04") << "10.04" << true << false;
    QTest::newRow("11.10 reads as 11.1") << "11.10" << false << false;
    QTest::newRow("12.04") << "12.04" << false << false;
    QTest::newRow("13.10 reads as 13.1") << "13.10" << false << true;
    // toFloat() gives 0 for text that is no number, and 0 falls below each limit, so such a
    // release is treated like the oldest one.
    QTest::newRow("not a number") << "unknown" << true << false;
}

void TestConnectionSettings::uuidAndAuthAlgByRelease()
{
    QFETCH(QString, release);
    QFETCH(bool, braces);
    QFETCH(bool, authAlg);

    ConnectionSettings settings;
    // The release is compared as a float, so a trailing zero is lost: "11.10" becomes 11.1 and
    // "13.10" becomes 13.1.
    settings.setOsVersion(release.toFloat());
    settings.setId("Home");
    settings.setSsid("home");
    settings.setKeyMgmt("wpa-psk");
    settings.setPsk("passphrase");
    const NmSettingsMap map = settings.buildNmSettings(m_configuration.get());

    const QString uuid = map.group("connection").value("uuid").toString();
    const QString pattern = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
    // Anchoring makes the pattern cover the whole string. Without it the bare pattern would also
    // be found inside "{...}", and a wrong pair of braces would pass.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(braces ? "\\{" + pattern + "\\}" : pattern))
                 .match(uuid)
                 .hasMatch(),
             qPrintable(uuid));
    QCOMPARE(map.group("802-11-wireless-security").contains("auth-alg"), authAlg);
    QCOMPARE(map.group("802-11-wireless-security").value("psk").toString(), QStringLiteral("passphrase"));

    // The first build keeps its uuid; a second build sends the same one.
    QCOMPARE(settings.buildNmSettings(m_configuration.get()).group("connection").value("uuid").toString(), uuid);
}

void TestConnectionSettings::resetKeepsConnectionWideFields()
{
    // Fields are set to values that differ from a fresh record's, so that both a field that was
    // cleared and one that was kept can be told afterwards.
    ConnectionSettings settings;
    settings.setId("Campus");
    settings.setEap("peap");
    settings.setSsid("campus");
    settings.setPhase2Auth("mschapv2");
    settings.setAnonymousIdentity("anon");
    settings.setIdentity("alice");
    settings.setPsk("psk");
    settings.setUuid("uuid-1");
    settings.setKeyMgmt("wpa-eap");
    settings.setPassword("secret");
    settings.setAutoconnect(false);
    settings.setPeapVersion(1);
    settings.setCaCert("/ca.pem");
    settings.m_clientCert = "/client.der";
    settings.m_privateKey = "/client.key";
    settings.m_installedCaCount = 2;
    settings.addInstalledCaFingerprint("AB:CD");
    const QString keyPassword = settings.getPrivateKeyPassword();

    settings.reset();

    QVERIFY(settings.getId().isEmpty());
    QVERIFY(settings.getEap().isEmpty());
    QVERIFY(settings.getSsid().isEmpty());
    QVERIFY(settings.getPhase2Auth().isEmpty());
    QVERIFY(settings.getAnonymousIdentity().isEmpty());
    QVERIFY(settings.getIdentity().isEmpty());
    QVERIFY(settings.getPsk().isEmpty());
    QCOMPARE(settings.getAutoconnect(), true);
    // -1 is the value of a record for which no PEAP version was set.
    QCOMPARE(settings.getPeapVersion(), -1);
    QCOMPARE(settings.m_installedCaCount, 0);
    QVERIFY(!settings.hasInstalledCaFingerprint("AB:CD"));
    // reset() drops the generated password, so this call makes another. With 32 random letters and
    // digits, an equal one by chance is not a practical concern.
    QVERIFY(settings.getPrivateKeyPassword() != keyPassword);

    // From here on are the fields that outlive reset(): uuid, key management, password and the
    // certificate paths. Code that reuses a record after reset() for another connection has to set
    // them itself.
    QCOMPARE(settings.getUuid(), QStringLiteral("uuid-1"));
    QCOMPARE(settings.getKeyMgmt(), QStringLiteral("wpa-eap"));
    QCOMPARE(settings.getPassword(), QStringLiteral("secret"));
    QCOMPARE(settings.getCaCert(), QStringLiteral("/ca.pem"));
    QCOMPARE(settings.m_clientCert, QStringLiteral("/client.der"));
    QCOMPARE(settings.m_privateKey, QStringLiteral("/client.key"));
}

void TestConnectionSettings::privateKeyPasswordIsMadeOncePerReset()
{
    ConnectionSettings settings;
    const QString password = settings.getPrivateKeyPassword();
    QVERIFY2(QRegularExpression("^[A-Za-z0-9]{32}$").match(password).hasMatch(), qPrintable(password));
    // The same password has to come back on later calls, because it is used in two places: to lock
    // the enrolled key and in the dictionary that lets NetworkManager open it.
    QCOMPARE(settings.getPrivateKeyPassword(), password);
    QVERIFY(!settings.hasInstalledCaFingerprint("ab:cd"));
    settings.addInstalledCaFingerprint("AB:CD");
    QVERIFY(settings.hasInstalledCaFingerprint("AB:CD"));
    // Fingerprints are compared exactly, so callers have to add and ask in the same letter case.
    QVERIFY(!settings.hasInstalledCaFingerprint("ab:cd"));
}

// The guiless main makes a QCoreApplication and no window system is needed. The moc output is
// included below because the class with Q_OBJECT is defined in this source.
QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
