// A connection record through NetworkManager's dictionary and back, without a
// bus: every field the dictionary carries comes back into a fresh record
// through the readers a saved connection is read with, and a record that came
// back whole builds the same dictionary again.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The fields a record can carry through the dictionary, by name.
QVariantMap fieldsOf(const ConnectionSettings &settings)
{
    // These keys are the vocabulary of the whole test: setFields() reads the same names from a
    // row, and the comparison walks them. A field missing here would not be compared at all. The
    // two certificate paths without a getter call are read from the record's public members.
    return {
        {"id", settings.getId()},
        {"uuid", settings.getUuid()},
        {"autoconnect", settings.getAutoconnect()},
        {"ssid", settings.getSsid()},
        {"keyMgmt", settings.getKeyMgmt()},
        {"psk", settings.getPsk()},
        {"eap", settings.getEap()},
        {"phase2Auth", settings.getPhase2Auth()},
        {"identity", settings.getIdentity()},
        {"anonymousIdentity", settings.getAnonymousIdentity()},
        {"password", settings.getPassword()},
        {"caCert", settings.getCaCert()},
        {"clientCert", settings.m_clientCert},
        {"privateKey", settings.m_privateKey},
    };
}

// Fills a record from a row that names only what matters to it. A name the row leaves out gives an
// invalid QVariant, whose toString() and toByteArray() are empty, so the open row ends up with an
// empty psk, eap and identity.
void setFields(const QVariantMap &fields, ConnectionSettings &settings)
{
    settings.setId(fields.value("id").toString());
    settings.setUuid(fields.value("uuid").toString());
    // A missing flag must read as true, since an invalid QVariant would turn into false and the
    // rows that say nothing would then ask for a connection that does not start by itself.
    settings.setAutoconnect(fields.value("autoconnect", true).toBool());
    settings.setSsid(fields.value("ssid").toByteArray());
    settings.setKeyMgmt(fields.value("keyMgmt").toString());
    settings.setPsk(fields.value("psk").toString());
    settings.setEap(fields.value("eap").toString());
    settings.setPhase2Auth(fields.value("phase2Auth").toString());
    settings.setIdentity(fields.value("identity").toString());
    settings.setAnonymousIdentity(fields.value("anonymousIdentity").toString());
    settings.setPassword(fields.value("password").toString());
    settings.setCaCert(fields.value("caCert").toString());
    settings.m_clientCert = fields.value("clientCert").toString();
    settings.m_privateKey = fields.value("privateKey").toString();
}

// The groups in the order, and through the readers, of a saved connection.
void readBack(const NmSettingsMap &map, ConnectionSettings &result)
{
    // The readers are called directly on groups of the dictionary, so no service has to answer;
    // the null logger means nothing is logged.
    NetworkManager networkManager(nullptr);
    // A group that was not built is skipped and leaves the record's fields at their defaults. The
    // wired row, for example, has no SSID and so no wireless group to read.
    if (map.contains("802-11-wireless"))
        networkManager.readWirelessSettings(map.group("802-11-wireless"), &result);
    if (map.contains("connection"))
        networkManager.readConnectionSettings(map.group("connection"), &result);
    if (map.contains("802-11-wireless-security"))
        networkManager.readWirelessSecuritySettings(map.group("802-11-wireless-security"), &result);
    if (map.contains("802-1x"))
        networkManager.read8021xSettings(map.group("802-1x"), &result);
}

} // namespace

// Qt Test runs recordMapRecord() once for each row added by recordMapRecord_data(), and each run
// makes its own records and session state.
class TestConnectionRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void recordMapRecord_data();
    void recordMapRecord();
};

void TestConnectionRoundTrip::recordMapRecord_data()
{
    // The names must match the QFETCH names in recordMapRecord(), as the columns are looked up by
    // string at run time.
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QStringList>("notCarried");  // fields a fresh record keeps at their defaults

    // The SSID is six bytes: "caf", the two UTF-8 bytes of é, and 0xff, which cannot occur in
    // UTF-8. A detour through QString on the way would replace that last byte and fail the row.
    QTest::newRow("open, not started by itself, SSID beyond ASCII")
        << QVariantMap{{"id", "Café"}, {"ssid", QByteArray("caf\xc3\xa9\xff")}, {"autoconnect", false}}
        << QStringList();
    // The uuid is given here, so the build has to keep it instead of making one as it does for the
    // other rows.
    QTest::newRow("WPA-PSK")
        << QVariantMap{{"id", "Home"}, {"uuid", "0b5e2f0c-2b5c-4d4e-9f61-2c1e7d3a9b10"}, {"ssid", QByteArray("home")},
                       {"keyMgmt", "wpa-psk"}, {"psk", "pass phrase & more"}}
        << QStringList();
    // The path leaves as a file URL of UTF-8 bytes with a NUL at its end and has to come back as
    // the plain path, accents included.
    QTest::newRow("PEAP with a trusted root in a non-ASCII path")
        << QVariantMap{{"id", "Campus"}, {"ssid", QByteArray("campus")}, {"keyMgmt", "wpa-eap"}, {"eap", "peap"},
                       {"phase2Auth", "mschapv2"}, {"identity", "alice"}, {"anonymousIdentity", "anonymous"},
                       {"password", "secret"}, {"caCert", QString::fromUtf8("/home/zoë/.certificates/Réseau CA.pem")}}
        << QStringList();
    // The key's password travels as "private-key-password", and the key
    // itself is never read back.
    QTest::newRow("TLS")
        << QVariantMap{{"id", "Campus"}, {"ssid", QByteArray("campus")}, {"keyMgmt", "wpa-eap"}, {"eap", "tls"},
                       {"identity", "alice"}, {"password", "key password"}, {"caCert", "/certs/ca.pem"},
                       {"clientCert", "/certs/alice.der"}, {"privateKey", "/certs/alice.key"}}
        << QStringList{"password", "privateKey"};
    // Without an SSID there is neither a wireless nor a security group, so the 802.1X fields have
    // to survive through "802-1x" and "connection" alone.
    QTest::newRow("wired 802.1X")
        << QVariantMap{{"id", "Wired"}, {"eap", "ttls"}, {"phase2Auth", "pap"}, {"identity", "bob"},
                       {"password", "secret"}, {"autoconnect", false}}
        << QStringList();
}

void TestConnectionRoundTrip::recordMapRecord()
{
    QFETCH(QVariantMap, fields);
    QFETCH(QStringList, notCarried);

    // Locals are destroyed in reverse order: the configuration goes before the logger it was
    // given, and the logger before the directory that holds its log.
    QTemporaryDir dir;
    Logger logger(dir.filePath("test.log"));
    Configuration configuration(&logger);
    ConnectionSettings sent;
    setFields(fields, sent);
    const NmSettingsMap map = sent.buildNmSettings(&configuration);

    ConnectionSettings received;
    readBack(map, received);

    // Taken after building, which makes the uuid.
    QVariantMap expected = fieldsOf(sent);
    // A record that was never built supplies the defaults. Only the names in notCarried are taken
    // from it: in the TLS row "password" is then expected to be what a fresh record holds, not
    // "key password".
    const QVariantMap defaults = fieldsOf(ConnectionSettings());
    for (const QString &field : notCarried)
        expected.insert(field, defaults.value(field));
    const QVariantMap actual = fieldsOf(received);
    // The first field that differs ends the row, and the message names it with both values.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: %2 came back as %3")
                                .arg(it.key(), it.value().toString(), actual.value(it.key()).toString())));

    // A record that lost fields on the way cannot build the same dictionary, so the TLS row ends
    // here.
    if (!notCarried.isEmpty())
        return;
    // The uuid was read back with the rest, so the second build sends it again and the
    // "connection" groups can be compared whole.
    const NmSettingsMap again = received.buildNmSettings(&configuration);
    // Group order is compared on its own first, because the look-ups by name below would not
    // notice groups that changed places.
    QCOMPARE(again.groupNames(), map.groupNames());
    for (const QString &group : map.groupNames())
        QVERIFY2(again.group(group) == map.group(group), qPrintable(group));
}

QTEST_GUILESS_MAIN(TestConnectionRoundTrip)
#include "tst_connectionroundtrip.moc"
