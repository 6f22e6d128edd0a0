// The SSID-conflict setting against the NetworkManager double of either
// generation: which saved connections the check finds, and what the fix sends
// back (read from the double's call log).

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/settings/LinuxSSIDConflict.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QtTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// Both older services answer at this one object path, so the bus name alone tells the system store
// from the user store.
const QString SettingsPath08 = QStringLiteral("/org/freedesktop/NetworkManagerSettings");

// The older generation's live connection is read from the user service.
Service savedService()
{
    // Connections saved through this choice land in the user store on the older generation. A test
    // that needs one in the system store has to name Service::SystemSettings itself, as
    // deleteMode() does.
    return NmDouble::isOlderGeneration() ? Service::UserSettings : Service::Manager;
}

// The id is the display name and the ssid is the network, passed separately so a test can tell
// which of the two ends up in a log line or a sent map.
NmDouble::SettingsMap wifiConnection(const QString &id, const QString &ssid, bool autoconnect)
{
    NmDouble::SettingsMap map;
    map["connection"] = {{"id", id}, {"type", "802-11-wireless"}, {"autoconnect", autoconnect}};
    // NetworkManager carries an SSID as raw bytes, hence the QByteArray; a QString would go over
    // the bus as a string and have the wrong type.
    map["802-11-wireless"] = {{"ssid", ssid.toLatin1()}, {"mode", "infrastructure"}};
    // Settings no connection record models: they must survive "set to manual".
    map["ipv4"] = {{"method", "auto"}, {"dns-search", QStringList{"campus.example"}}};
    return map;
}

// Removes every saved connection the double holds, so each test starts clean.
void removeSavedConnections()
{
    // The older generation keeps two separate stores and both must be emptied, or a connection
    // left in one would turn up as a conflict in the next test.
    const QList<Service> services = NmDouble::isOlderGeneration()
        ? QList<Service>{Service::SystemSettings, Service::UserSettings}
        : QList<Service>{Service::Manager};
    for (const Service service : services) {
        const bool older = service != Service::Manager;
        const QString listPath = older ? SettingsPath08 : QStringLiteral("/org/freedesktop/NetworkManager/Settings");
        const QString listInterface = older ? QStringLiteral("org.freedesktop.NetworkManagerSettings")
                                            : QStringLiteral("org.freedesktop.NetworkManager.Settings");
        const QString connectionInterface = older ? QStringLiteral("org.freedesktop.NetworkManagerSettings.Connection")
                                                  : QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
        const QDBusMessage reply = QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(NmDouble::serviceName(service), listPath, listInterface, "ListConnections"));
        QList<QDBusObjectPath> paths;
        // The path list arrives as a still encoded QDBusArgument and has to be streamed out. A
        // reply without arguments leaves the list empty, and nothing is deleted for that service.
        if (!reply.arguments().isEmpty())
            reply.arguments().first().value<QDBusArgument>() >> paths;
        for (const QDBusObjectPath &path : paths)
            QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(NmDouble::serviceName(service),
                                                                             path.path(), connectionInterface, "Delete"));
        // Clearing comes last, so the Delete calls made just above are not counted by a test that
        // looks for its own.
        NmDouble::clearCalls(service);
    }
}

// Decodes the settings map a logged Update carried. The call must have at least one argument,
// since first() may not be used on an empty list.
NmSettingsMap sentSettings(const NmDouble::Call &call)
{
    NmSettingsMap sent;
    call.arguments.first().value<QDBusArgument>() >> sent;
    return sent;
}

} // namespace

// Tests save their connections first, because makeScene() needs the path of the live one, then
// build the scene and call check(). Those that repair call fix() next and check() once more, to
// show that the conflict is gone.
class TestLinuxSsidConflict : public QObject
{
    Q_OBJECT

private:
    // Owns what the setting points to. Members are destroyed in reverse order, so the setting goes
    // before the configuration and the parsed document it was given. The scene lives on the heap,
    // which keeps those addresses valid when makeScene() returns it.
    struct Scene
    {
        // The configuration takes the logger inside config, so config has to stay declared ahead
        // of it.
        Scene(const QByteArray &xml) : config(xml), configuration(&config.logger) {}
        ParsedConfig config;
        Configuration configuration;
        std::unique_ptr<LinuxSSIDConflict> setting;
        QStringList log() { return config.logLines(); }
    };

    // A network item with the conflict mode and list (null list: element
    // absent), a profile whose SSID setting names the target, and a Wi-Fi
    // device live on the active SSID's saved connection (none when empty).
    std::unique_ptr<Scene> makeScene(const QByteArray &mode, const QByteArray &list, const QString &target,
                                     const QString &activePath)
    {
        // Null and empty differ here: QByteArray() leaves the element out, while QByteArray("")
        // writes an empty ssid_conflict element.
        const QByteArray listElement = list.isNull() ? QByteArray() : "<ssid_conflict>" + list + "</ssid_conflict>";
        // Mode, list and target are pasted in unescaped, so they must not hold markup characters
        // such as an ampersand or a less-than sign.
        const QByteArray xml = configWithItems(
            "<network_item conflict=\"" + mode + "\"><name>Net</name>" + listElement
            + "<profiles><profile><name>P</name><sections><section id=\"1\"><setting id=\"40012\"><additional_value>"
            + target.toLatin1() + "</additional_value></setting></section></sections></profile></profiles></network_item>");
        auto scene = std::make_unique<Scene>(xml);
        // QVERIFY returns without a value and cannot be used in this function, so a parse failure
        // becomes a null scene that the caller verifies.
        if (!scene->config.ok)
            return nullptr;
        scene->configuration.setOsName(QStringLiteral("Ubuntu"));
        // The version follows the generation of the running double, so the configuration and the
        // bus describe the same kind of system.
        scene->configuration.setOsVersion(NmDouble::isOlderGeneration() ? QStringLiteral("10.10") : QStringLiteral("12.04"));
        scene->configuration.setNetworkIndex(0);
        scene->configuration.setProfileIndex(0);
        scene->configuration.setInterfaceType(QStringLiteral("2"));
        const QString device = NmDouble::addWifiDevice("wlan" + QString::number(++m_devices), "wlan9", 30);
        scene->configuration.setDevicePath(device);
        // The older generation names the user service as well, because that is where
        // savedService() put the connection behind activePath.
        if (!activePath.isEmpty())
            NmDouble::addActiveConnection({device}, activePath,
                                          NmDouble::isOlderGeneration() ? NmDouble::serviceName(Service::UserSettings) : QString());
        // Built last, when the device path is set and the live connection exists, so the setting
        // meets a finished scene whatever it reads first.
        scene->setting = std::make_unique<LinuxSSIDConflict>(&scene->config.logger, &scene->config.document,
                                                             &scene->configuration, 0);
        return scene;
    }

    // Qt Test runs the functions on one object, so the count carries on from test to test and a
    // device name is not used twice: wlan1, wlan2 and so on.
    int m_devices = 0;

private slots:
    void init()
    {
        // A skip in init() also keeps the test function itself from running, so the tests need no
        // check of their own.
        if (NmDouble::generation().isEmpty())
            QSKIP("needs the NetworkManager double");
        removeSavedConnections();
    }

    // In the clear column true means that check() finds no conflict. The target is Campus in every
    // row.
    void check_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("saved"); // "SSID" automatic, "SSID/manual"
        QTest::addColumn<QString>("active");    // saved SSID the device is live on
        QTest::addColumn<bool>("clear");

        // Home is listed too, but the device is live on it; the conflict comes from Cafe, as the
        // next row shows by leaving Cafe out.
        QTest::newRow("other listed SSID saved") << QByteArray("0") << QByteArray("Home;Cafe")
                                                 << QStringList{"Home", "Cafe"} << "Home" << false;
        QTest::newRow("only the live SSID listed") << QByteArray("0") << QByteArray("Home;Cafe")
                                                   << QStringList{"Home"} << "Home" << true;
        QTest::newRow("letter case differs") << QByteArray("0") << QByteArray("home;cafe")
                                             << QStringList{"Home", "Cafe"} << "" << true;
        // "Cafe;" still counts as a list holding Cafe; the empty part after the separator changes
        // nothing.
        QTest::newRow("trailing separator") << QByteArray("0") << QByteArray("Cafe;") << QStringList{"Cafe"} << ""
                                            << false;
        // With an empty first part the list counts as empty. The live connection is then what
        // matters, and there is none, so the saved Cafe is no conflict.
        QTest::newRow("leading separator: empty list") << QByteArray("0") << QByteArray(";Cafe")
                                                       << QStringList{"Cafe"} << "" << true;
        QTest::newRow("absent list, not connected") << QByteArray("0") << QByteArray() << QStringList{"Cafe"} << ""
                                                    << true;
        QTest::newRow("empty list, live on target") << QByteArray("0") << QByteArray("") << QStringList{"Campus"}
                                                    << "Campus" << true;
        // Without a list the live network is compared with the target: Cafe is not Campus, so it
        // conflicts. The row above has them equal.
        QTest::newRow("empty list, live elsewhere") << QByteArray("0") << QByteArray("")
                                                    << QStringList{"Cafe", "Campus"} << "Cafe" << false;
        // A manual connection does not join by itself, so mode 0 has nothing to change. Mode 1
        // below removes connections and therefore still reports it.
        QTest::newRow("all manual") << QByteArray("0") << QByteArray("Cafe") << QStringList{"Cafe/manual"} << ""
                                    << true;
        QTest::newRow("delete mode ignores manual") << QByteArray("1") << QByteArray("Cafe")
                                                    << QStringList{"Cafe/manual"} << "" << false;
    }

    void check()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, list);
        QFETCH(QStringList, saved);
        QFETCH(QString, active);
        QFETCH(bool, clear);
        QString activePath;
        for (const QString &entry : saved) {
            // "Cafe/manual" gives the SSID Cafe with autoconnect off; "Home" has no slash, so
            // section() returns it whole and autoconnect stays on.
            const QString ssid = entry.section('/', 0, 0);
            const QString path = NmDouble::addSavedConnection(
                savedService(), wifiConnection(ssid, ssid, !entry.endsWith(QLatin1String("/manual"))));
            // An empty active matches no saved SSID, which leaves activePath empty and the device
            // unconnected.
            if (ssid == active)
                activePath = path;
        }
        auto scene = makeScene(mode, list, QStringLiteral("Campus"), activePath);
        QVERIFY(scene);
        QCOMPARE(scene->setting->check(), clear);
        // The log line shows that the result came from comparing the live network with the target,
        // and not from finding nothing to compare.
        if (active == QLatin1String("Campus"))
            QVERIFY(scene->log().contains("Active and target match.  Skipping."));
    }

    // "Set to manual" sends back each conflicting connection's own settings
    // with only autoconnect changed; afterwards the check is clear.
    void setToManualKeepsOwnSettings()
    {
        const QString home = NmDouble::addSavedConnection(savedService(), wifiConnection("Home net", "Home", true));
        const QString cafe = NmDouble::addSavedConnection(savedService(), wifiConnection("Cafe net", "Cafe", true));
        auto scene = makeScene("0", "Home;Cafe", "Campus", home);
        QVERIFY(scene);
        // Cleared after the setup, so the calls counted below come from check() and fix().
        NmDouble::clearCalls(savedService());
        QVERIFY(!scene->setting->check());
        scene->setting->fix();

        const QList<NmDouble::Call> updates = NmDouble::calls(savedService(), "Update");
        // Two, although check() does not count the live Home as a conflict by itself: once Cafe
        // makes the check fail, fix() sets both listed networks to manual.
        QCOMPARE(updates.size(), 2);
        // The order of the updates is left open; the path tells which original to compare with.
        for (const NmDouble::Call &call : updates) {
            const NmSettingsMap sent = sentSettings(call);
            const NmDouble::SettingsMap original =
                wifiConnection(call.path == home ? "Home net" : "Cafe net", call.path == home ? "Home" : "Cafe", true);
            QCOMPARE(sent.group("connection").value("autoconnect").toBool(), false);
            QCOMPARE(sent.group("connection").value("id").toString(), original["connection"].value("id").toString());
            QCOMPARE(sent.group("ipv4").value("dns-search").toStringList(), QStringList{"campus.example"});
            QCOMPARE(sent.group("802-11-wireless").value("ssid").toByteArray(),
                     original["802-11-wireless"].value("ssid").toByteArray());
            // The saved connections have no 802-1x group, so one in the sent map would have been
            // added on the way.
            QVERIFY(!sent.contains("802-1x"));
        }
        QVERIFY(scene->log().contains("Setting Cafe net to manual connection."));
        QVERIFY(scene->setting->check());
        // Reads the double's stored settings, which shows that the updates took effect and were
        // not merely sent.
        for (const QString &path : {home, cafe})
            QCOMPARE(NmDouble::savedSettings(savedService(), path)["connection"].value("autoconnect").toBool(), false);
    }

    // Newer generation, empty list, live on another network: that network is
    // set to manual, and older connections to the target go, except the one
    // written in this run. Without a connection written in this run, none go.
    void duplicatesOfTarget_data()
    {
        QTest::addColumn<bool>("written");
        QTest::newRow("new connection written") << true;
        QTest::newRow("nothing written") << false;
    }

    void duplicatesOfTarget()
    {
        if (NmDouble::isOlderGeneration())
            QSKIP("the duplicate rule belongs to the newer generation");
        QFETCH(bool, written);
        // The live connection comes first, then two with the target's SSID. The ids differ, but it
        // is the shared SSID that makes the older one a duplicate.
        const QString cafe = NmDouble::addSavedConnection(Service::Manager, wifiConnection("Cafe", "Cafe", true));
        const QString old = NmDouble::addSavedConnection(Service::Manager, wifiConnection("Campus old", "Campus", true));
        const QString fresh = NmDouble::addSavedConnection(Service::Manager, wifiConnection("Campus", "Campus", true));
        auto scene = makeScene("0", "", "Campus", cafe);
        QVERIFY(scene);
        if (written)
            scene->configuration.setNewConnectionPath(fresh);
        NmDouble::clearCalls(Service::Manager);
        QVERIFY(!scene->setting->check());
        scene->setting->fix();

        QStringList deleted;
        for (const NmDouble::Call &call : NmDouble::calls(Service::Manager, "Delete"))
            deleted << call.path;
        // With fresh recorded as the new connection, old alone is deleted. Without it neither
        // Campus connection can be told to be the new one, and both stay.
        QCOMPARE(deleted, written ? QStringList{old} : QStringList{});
        const QList<NmDouble::Call> updates = NmDouble::calls(Service::Manager, "Update");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].path, cafe);
        // The test leaves the device live on Cafe, so the check is clear because Cafe is now
        // manual.
        QVERIFY(scene->setting->check());
    }

    // Delete mode on the older generation: the listed SSID goes from both
    // services; nothing else is touched.
    void deleteMode()
    {
        const QString other = NmDouble::addSavedConnection(savedService(), wifiConnection("Other", "Other", true));
        const QString cafe = NmDouble::addSavedConnection(savedService(), wifiConnection("Cafe", "Cafe", true));
        QString systemCafe;
        // Saved with autoconnect off and under another id, so it is matched by its SSID and goes
        // although it would not join by itself. On the newer generation the test runs with the
        // single store.
        if (NmDouble::isOlderGeneration())
            systemCafe = NmDouble::addSavedConnection(Service::SystemSettings, wifiConnection("Cafe sys", "Cafe", false));
        auto scene = makeScene("1", "Cafe", "Campus", QString());
        QVERIFY(scene);
        NmDouble::clearCalls(savedService());
        QVERIFY(!scene->setting->check());
        scene->setting->fix();
        const QList<NmDouble::Call> deletes = NmDouble::calls(savedService(), "Delete");
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes[0].path, cafe);
        if (NmDouble::isOlderGeneration())
            QCOMPARE(NmDouble::calls(Service::SystemSettings, "Delete").size(), 1);
        QVERIFY(scene->setting->check());
        // An empty map stands for a connection that is gone, so Other must still have settings
        // while Cafe must have none.
        QVERIFY(!NmDouble::savedSettings(savedService(), other).isEmpty());
        QVERIFY(NmDouble::savedSettings(savedService(), cafe).isEmpty());
        if (NmDouble::isOlderGeneration())
            QVERIFY(NmDouble::savedSettings(Service::SystemSettings, systemCafe).isEmpty());
    }

    // Uses a conflict that check() would otherwise report: Cafe is listed, saved as automatic and
    // not live. Updating credentials alone passes the check before the search starts, which the
    // absent log line proves.
    void credentialsOnly()
    {
        NmDouble::addSavedConnection(savedService(), wifiConnection("Cafe", "Cafe", true));
        auto scene = makeScene("0", "Cafe", "Campus", QString());
        QVERIFY(scene);
        scene->configuration.setUpdateCredentialsOnly(true);
        QVERIFY(scene->setting->check());
        QVERIFY(!scene->log().contains("Checking for conflicting SSIDs."));
        QVERIFY(scene->setting->canFix());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below must stay, because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLinuxSsidConflict)
#include "tst_linuxssidconflict.moc"
