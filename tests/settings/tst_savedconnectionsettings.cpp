// The connection-name and SSID settings against the NetworkManager doubles of
// either generation (BH_NM_DOUBLE_GENERATION tells which one runs), with the
// PolicyKit agent double: what they record in the connection being written,
// which saved connections they find and delete, and through which service.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/LinuxSSIDSetting.h"
#include "networkmanager/settings/NetworkManagerConnectionNameSetting.h"
#include "support/NmDouble.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// The value itself has no meaning; it only has to reach the PolicyKit agent unchanged.
constexpr int WindowId = 4242;
const QString NotPrivileged = QStringLiteral("org.freedesktop.NetworkManagerSettings.Error.NotPrivileged");
// Handed to failNext together with the error name. The tests expect the agent to be asked for this
// same action, so it has to travel from the refusal to the request.
const QString ModifyAction = QStringLiteral("org.freedesktop.network-manager-settings.system.modify");

// A release of the running double's generation that still asks PolicyKit.
QString runningRelease()
{
    // Both releases lie below 12.0, but on different sides of the generation boundary: 11.04 is
    // older, while 11.10 reads as the number 11.1 and is newer.
    return NmDouble::isOlderGeneration() ? QStringLiteral("11.04") : QStringLiteral("11.10");
}

// Where the running double keeps saved connections, with the interfaces of
// its settings service and of one connection.
struct Store
{
    // ListConnections is called on path with settingsInterface; Delete is called on a connection's
    // own path with connectionInterface.
    Service service;
    QString path;
    QString settingsInterface;
    QString connectionInterface;
};

QList<Store> stores()
{
    // The older generation has two services with the same object path and interfaces. Only the
    // service tells them apart, so callers must pass the whole Store on and not just a path.
    if (NmDouble::isOlderGeneration()) {
        const QString path = QStringLiteral("/org/freedesktop/NetworkManagerSettings");
        return {{Service::SystemSettings, path, "org.freedesktop.NetworkManagerSettings",
                 "org.freedesktop.NetworkManagerSettings.Connection"},
                {Service::UserSettings, path, "org.freedesktop.NetworkManagerSettings",
                 "org.freedesktop.NetworkManagerSettings.Connection"}};
    }
    return {{Service::Manager, "/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
             "org.freedesktop.NetworkManager.Settings.Connection"}};
}

QDBusMessage callStore(const Store &store, const QString &path, const QString &interface, const QString &method)
{
    // Waits for the reply. A D-Bus error comes back as an ordinary message, so a failed call does
    // not stop the test here.
    return NmDouble::bus(store.service)
        .call(QDBusMessage::createMethodCall(NmDouble::serviceName(store.service), path, interface, method));
}

QStringList savedPaths(const Store &store)
{
    QStringList paths;
    const QDBusMessage reply = callStore(store, store.path, store.settingsInterface, "ListConnections");
    // value(0) tolerates a reply without arguments, and a reply that holds no path list casts to
    // an empty one, so a failed call looks like a store without connections.
    const QList<QDBusObjectPath> list = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
    for (const QDBusObjectPath &path : list)
        paths.append(path.path());
    return paths;
}

// The ids of the connections a service still lists, in its order.
QStringList savedIds(Service service)
{
    // Stays empty for a service that the running generation does not have, since no store matches
    // it.
    QStringList ids;
    for (const Store &store : stores()) {
        if (store.service != service)
            continue;
        // Asks the double afresh for each path, so a deleted connection is missing here and a
        // connection without an id shows as an empty string.
        for (const QString &path : savedPaths(store))
            ids.append(NmDouble::savedSettings(service, path).value("connection").value("id").toString());
    }
    return ids;
}

QString save(Service service, const QString &id, const QByteArray &ssid, const QVariant &autoconnect = true)
{
    NmDouble::SettingsMap settings;
    settings["connection"] = {{"id", id}, {"type", "802-11-wireless"}};
    // Three cases: true, false, and an invalid QVariant that leaves the key out altogether, which
    // "autoconnect unset" relies on.
    if (autoconnect.isValid())
        settings["connection"].insert("autoconnect", autoconnect);
    // The SSID is stored as raw bytes, which lets tests save a zero byte or bytes that are not
    // UTF-8.
    settings["802-11-wireless"] = {{"ssid", ssid}};
    return NmDouble::addSavedConnection(service, settings);
}

// The service that keeps a user's connections in the running generation.
Service userStore()
{
    return NmDouble::isOlderGeneration() ? Service::UserSettings : Service::Manager;
}

int deleteCalls(Service service)
{
    // Counts from the last clearCalls, which init() makes before each test.
    return int(NmDouble::calls(service, "Delete").size());
}

// One run of the settings worker with a setting record naming "Campus".
struct Run
{
    // Stands in for one worker pass: the settings made here share its record, logger, parser,
    // configuration and connection. A test can change any of these before it asks for a setting.
    explicit Run(const QString &release = runningRelease())
        : logger(logDir.filePath(QStringLiteral("test.log"))), parser(&logger), configuration(&logger)
    {
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(release);
        record.setAdditionalValue(QStringLiteral("Campus"));
    }

    std::unique_ptr<NetworkManagerConnectionNameSetting> nameSetting()
    {
        // The setting keeps addresses of this object's members, so it must be destroyed before the
        // Run. The tests get that by declaring run first.
        auto setting = std::make_unique<NetworkManagerConnectionNameSetting>(&record, &logger, &parser,
                                                                             &configuration, &connection, WindowId);
        // One millisecond between re-checks keeps the refused case short, where every attempt is
        // used up.
        setting->setRecheckIntervalMs(1);
        return setting;
    }
    std::unique_ptr<LinuxSSIDSetting> ssidSetting()
    {
        return std::make_unique<LinuxSSIDSetting>(&record, &logger, &parser, &configuration, &connection, WindowId);
    }

    // Counts lines equal to the whole text, so a longer line that contains it is not included.
    int count(const QString &line) { return int(logger.getLines().count(line)); }

    // The order matters: members are built as declared, the log file's path comes from logDir, and
    // parser and configuration are given the logger's address.
    QTemporaryDir logDir;
    Logger logger;
    XMLConfigParser parser;
    Configuration configuration;
    ConnectionSettings connection;
    ConfigSetting record;
};

} // namespace

// Each test saves connections in the double, runs check() and fix() from a Run as the worker
// would, and then reads the double back: which connections remain, which calls were recorded, what
// was logged. The double is shared by all tests, so their counts and lists hold only because
// init() empties it first.
class TestSavedConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fails instead of skipping: every test here needs a double.
        QVERIFY2(!NmDouble::generation().isEmpty(), "run under tests/support/with-nm-double");
    }

    // Every test starts from doubles without saved connections or old calls.
    void init()
    {
        // These deletes are recorded by the double like any others, so the calls are cleared after
        // them. In the other order the first test to count deletes would find the clean-up among
        // its own.
        for (const Store &store : stores()) {
            for (const QString &path : savedPaths(store))
                callStore(store, path, store.connectionInterface, "Delete");
            NmDouble::clearCalls(store.service);
        }
        NmDouble::clearCalls(Service::PolkitAgent);
        // Needed after the "refused" row, which leaves the agent denying requests.
        NmDouble::setPolkitGranted(true);
    }

    void nameIsRecordedWhenNoConnectionBearsIt()
    {
        // The SSID is "Campus" but the id is not, so this also shows that only the id is compared.
        save(userStore(), "Other", "Campus");
        Run run;
        QVERIFY(run.nameSetting()->check());
        // The check itself records the id; no fix has run.
        QCOMPARE(run.connection.getId(), QString("Campus"));
        QCOMPARE(run.count("Looking for Network name : Campus"), 1);
        QCOMPARE(deleteCalls(userStore()), 0);
    }

    // Exact, case-sensitive matches only; on the older generation the user
    // service's connections are deleted first, then the system service's.
    void everyConnectionBearingTheNameIsDeleted()
    {
        // In the order in which they are saved below, because savedIds() returns the service's
        // order and the lists are compared element by element.
        const QStringList kept = {"campus", " Campus ", "Other"};
        // "Campus" is in the list twice, so the fix has to go on after its first match.
        for (const QString &id : QStringList{"Campus", "campus", "Campus", " Campus ", "Other"})
            save(userStore(), id, "x");
        if (NmDouble::isOlderGeneration())
            save(Service::SystemSettings, "Campus", "x");

        Run run;
        auto setting = run.nameSetting();
        // The first check reports the conflict, the fix deletes, and only a new check sees that
        // the name is free.
        QVERIFY(!setting->check());
        QCOMPARE(run.count("Network name \"Campus\" was found.  Need to fix."), 1);
        setting->fix();
        QVERIFY(setting->check());
        QCOMPARE(savedIds(userStore()), kept);
        QCOMPARE(deleteCalls(userStore()), 2);

        const QString userLine = "Deleting connection 'Campus' because it conflicts with our new connection name.";
        const QString systemLine = "Found a configuration conflict with a system profile.  "
                                   "For Ubuntu 9.10 and greater the user needs to take action.";
        // Two on either generation: the older one's extra system connection is logged with
        // systemLine instead.
        QCOMPARE(run.count(userLine), 2);
        if (NmDouble::isOlderGeneration()) {
            QCOMPARE(savedIds(Service::SystemSettings), QStringList());
            const QStringList lines = run.logger.getLines();
            // The last user line comes before the first system line, so the two groups do not mix.
            // A missing userLine would give -1 and pass here, but the count above rules that out.
            QVERIFY(lines.lastIndexOf(userLine) < lines.indexOf(systemLine));
        }
    }

    // Below release 12.0 a refused delete asks PolicyKit (with the page's
    // window id) and tries once more. On the newer generation the fix then
    // waits, a bounded number of re-checks, for the name to disappear.
    void refusedDeleteAsksPolicyKit_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }

    void refusedDeleteAsksPolicyKit()
    {
        QFETCH(bool, granted);
        const QString path = save(userStore(), "Campus", "x");
        // The refusal is bound to this connection and used up by one call, so a second delete can
        // succeed.
        NmDouble::failNext(userStore(), "Delete", NotPrivileged, ModifyAction, path);
        NmDouble::setPolkitGranted(granted);

        Run run;
        auto setting = run.nameSetting();
        QVERIFY(!setting->check());
        setting->fix();
        // Every check logs this line once. The check before the fix accounts for the 1 taken off,
        // and counting before the next check keeps that one out.
        const int checksInFix = run.count("Looking for Network name : Campus") - 1;
        // The name is free only if the second delete was allowed.
        QCOMPARE(setting->check(), granted);

        const QList<NmDouble::Call> asked = NmDouble::calls(Service::PolkitAgent, "ObtainAuthorization");
        // One request even when it is refused: a denial is not asked about again.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].arguments.value(0).toString(), ModifyAction);
        QCOMPARE(asked[0].arguments.value(1).toUInt(), uint(WindowId));
        // On the newer generation a granted delete needs one re-check, which finds the name gone.
        // A refused one makes that check and then RecheckAttempts more before it gives up. The
        // older generation does not re-check inside the fix.
        const int expectedChecks = NmDouble::isOlderGeneration() ? 0 : granted ? 1 : 1 + NetworkManagerConnectionNameSetting::RecheckAttempts;
        QCOMPARE(checksInFix, expectedChecks);
    }

    // The release text picks the generation whose services are searched; a
    // text that is not a number reads as 0 (the older generation).
    void releaseTextChoosesTheGeneration_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("newer");
        QTest::newRow("11.04") << "11.04" << false;
        // "11.1" and "11.10" are the same number, 11.1, which is greater than 11.04; the text is
        // not read as major and minor parts.
        QTest::newRow("11.1") << "11.1" << true;
        QTest::newRow("11.10") << "11.10" << true;
        QTest::newRow("not a number") << "natty" << false;
    }

    void releaseTextChoosesTheGeneration()
    {
        QFETCH(QString, release);
        QFETCH(bool, newer);
        save(userStore(), "Campus", "x");
        Run run(release);
        // True when the release picks the generation that is running. Against the newer double,
        // "11.10" gives true and the check finds "Campus" and fails; "11.04" gives false, the
        // older services are searched, nothing is found and the check passes.
        const bool searchedTheRunningGeneration = newer != NmDouble::isOlderGeneration();
        QCOMPARE(run.nameSetting()->check(), !searchedTheRunningGeneration);
    }

    // A pass that only updates credentials keeps the connection written before.
    void credentialsOnlyPassChangesNothing()
    {
        // This connection matches by name and by SSID, so a search by either setting would report
        // a conflict.
        save(userStore(), "Campus", "Campus");
        Run run;
        run.configuration.setUpdateCredentialsOnly(true);
        run.connection.setId("Before");
        run.connection.setSsid("Before");
        // Taken after the set-up, so that the comparison below covers the two checks alone.
        const QStringList linesBefore = run.logger.getLines();
        QVERIFY(run.nameSetting()->check());
        QVERIFY(run.ssidSetting()->check());
        QCOMPARE(run.logger.getLines(), linesBefore);
        QCOMPARE(run.connection.getId(), QString("Before"));
        QCOMPARE(run.connection.getSsid(), QByteArray("Before"));
        // The session's SSID was not set beforehand, so it must still be empty.
        QCOMPARE(run.configuration.getSsid(), QString());
    }

    // The SSID goes to the connection as UTF-8 and to the session state as
    // text, on either generation.
    void ssidIsRecorded()
    {
        Run run;
        // The é takes two bytes in UTF-8, so the four characters become five bytes and a Latin-1
        // conversion would show up.
        run.record.setAdditionalValue(QStringLiteral("Café"));
        QVERIFY(run.ssidSetting()->check());
        QCOMPARE(run.connection.getSsid(), QStringLiteral("Café").toUtf8());
        QCOMPARE(run.configuration.getSsid(), QStringLiteral("Café"));
        QCOMPARE(run.count(QStringLiteral("Looking for SSID : Café")), 1);
    }

    // Only the older generation's services are searched for the SSID.
    void ssidIgnoresNewerGenerationConnections()
    {
        if (NmDouble::isOlderGeneration())
            QSKIP("newer generation only");
        save(Service::Manager, "Campus", "Campus");
        Run run;
        QVERIFY(run.ssidSetting()->check());
        // No connection was even read, so the check passed without a search and not because a
        // comparison failed.
        QCOMPARE(NmDouble::calls(Service::Manager, "GetSettings").size(), 0);
        QCOMPARE(run.connection.getSsid(), QByteArray("Campus"));
    }

    void ssidMatching_data()
    {
        QTest::addColumn<QByteArray>("savedSsid");
        QTest::addColumn<QVariant>("autoconnect");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("matches");

        QTest::newRow("same") << QByteArray("Campus") << QVariant(true) << "Campus" << true;
        // A connection without the key counts as one that connects by itself.
        QTest::newRow("autoconnect unset") << QByteArray("Campus") << QVariant() << "Campus" << true;
        // With autoconnect off, even an equal SSID is no conflict.
        QTest::newRow("autoconnect off") << QByteArray("Campus") << QVariant(false) << "Campus" << false;
        QTest::newRow("other case") << QByteArray("campus") << QVariant(true) << "Campus" << false;
        // The length 11 is given because the text alone would end at the zero byte: 6 letters, the
        // zero and 4 more. Matching stops at the zero and compares "Campus".
        QTest::newRow("zero byte ends it") << QByteArray("Campus\0tail", 11) << QVariant(true) << "Campus" << true;
        // Saved bytes are read as Latin-1, where E9 is é.
        QTest::newRow("Latin-1 bytes") << QByteArray("Caf\xe9") << QVariant(true) << "Café" << true;
        // Read the same way, C3 A9 becomes the two characters "Ã©", which differ from "é".
        QTest::newRow("UTF-8 bytes") << QByteArray("Caf\xc3\xa9") << QVariant(true) << "Café" << false;
    }

    void ssidMatching()
    {
        if (!NmDouble::isOlderGeneration())
            QSKIP("older generation only");
        QFETCH(QByteArray, savedSsid);
        QFETCH(QVariant, autoconnect);
        QFETCH(QString, ssid);
        QFETCH(bool, matches);

        // The id differs from the wanted name, so a match can come from the SSID alone.
        save(Service::SystemSettings, "Saved", savedSsid, autoconnect);
        Run run;
        run.record.setAdditionalValue(ssid);
        auto setting = run.ssidSetting();
        QCOMPARE(setting->check(), !matches);
        // Runs on every row, even after a passing check, and must then delete nothing, as the
        // count below shows.
        setting->fix();
        QVERIFY(setting->check());
        QCOMPARE(deleteCalls(Service::SystemSettings), matches ? 1 : 0);
    }

    // Matches of both services are deleted, each through its own service, the
    // system service's first; a refused delete asks PolicyKit and is retried.
    void ssidMatchesAreDeletedInBothServices()
    {
        if (!NmDouble::isOlderGeneration())
            QSKIP("older generation only");
        const QString system = save(Service::SystemSettings, "S", "Campus");
        const QString user1 = save(Service::UserSettings, "U1", "Campus");
        // Same SSID but not automatic, so it has to survive between the two that are deleted.
        save(Service::UserSettings, "Manual", "Campus", false);
        const QString user2 = save(Service::UserSettings, "U2", "Campus");
        // init() has set the agent to grant requests, so the retry after this refusal goes
        // through.
        NmDouble::failNext(Service::SystemSettings, "Delete", NotPrivileged, ModifyAction, system);

        Run run;
        auto setting = run.ssidSetting();
        QVERIFY(!setting->check());
        setting->fix();
        QVERIFY(setting->check());

        QCOMPARE(savedIds(Service::SystemSettings), QStringList());
        QCOMPARE(savedIds(Service::UserSettings), QStringList({"Manual"}));
        // Once, although check() runs twice and fix() once.
        QCOMPARE(run.count("Looking for 'Campus' in the configuration."), 1);
        // S, U1 and U2; the refused first attempt on S adds no line of its own.
        QCOMPARE(run.count("Deleted configuration for an SSID with the same name."), 3);
        const QList<NmDouble::Call> userDeletes = NmDouble::calls(Service::UserSettings, "Delete");
        QCOMPARE(userDeletes.size(), 2);
        // Deleted in the order they were saved, with "Manual" passed over.
        QCOMPARE(userDeletes[0].path, user1);
        QCOMPARE(userDeletes[1].path, user2);
        // Only the system connection was refused, so the user service's deletes ask for nothing.
        QCOMPARE(NmDouble::calls(Service::PolkitAgent, "ObtainAuthorization").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSavedConnectionSettings)
#include "tst_savedconnectionsettings.moc"
