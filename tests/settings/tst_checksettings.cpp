// The settings worker: the check-and-fix protocol through its setting factory
// (with counting stand-ins for the setting classes), the order of sections, the
// connection written after section "1" on both NetworkManager generations (the
// doubles stand in for NetworkManager), the error hand-shake with the page and
// the credentials-only update.

#include "core/Logger.h"
#include "core/WorkingFolder.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "desktop/CheckFilePerms.h"
#include "desktop/FirefoxProxy.h"
#include "desktop/GConfWriter.h"
#include "desktop/InterfacesFileBlocking.h"
#include "desktop/LinuxSystemClockByUrlSetting.h"
#include "desktop/LinuxSystemClockSetting.h"
#include "desktop/ProcessStateSetting.h"
#include "desktop/UbuntuProxy.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/CheckSettings.h"
#include "networkmanager/settings/LinuxDot1XInnerSetting.h"
#include "networkmanager/settings/LinuxSSIDConflict.h"
#include "networkmanager/settings/NetworkManagerConnectionNameSetting.h"
#include "networkmanager/settings/NetworkManagerManagesIntSetting.h"
#include "networkmanager/settings/SettingFactory.h"
#include "networkmanager/settings/UserConnectionWriter.h"
#include "support/PageStandIn.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// What the stand-in settings did, in order, shared with the worker thread and
// read by the test after finished().
struct Journal
{
    QMutex mutex;
    QStringList entries;

    void add(const QString &entry)
    {
        QMutexLocker lock(&mutex);
        entries.append(entry);
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        return entries;
    }
};

// A setting whose behaviour its record's required value names:
// "pass" (check true), "fixable" (false, then true after fix), "stays" (fix
// does not help), "unfixable" (false, no fix). Records "<id>:check", "<id>:fix",
// and "<id>:path=<new connection path>" at its first check.
class CountingSetting : public SettingsBase
{
public:
    CountingSetting(const SettingFactory::Context &c, Journal *journal, const QString &name)
        : SettingsBase(c.setting, c.logger, c.parser, c.configuration, c.connectionSettings),
          m_journal(journal),
          m_name(name)
    {
    }

    bool check() override
    {
        const QString mode = m_setting->getRequiredValue();
        if (m_checks == 0)
            m_journal->add(m_name + ":path=" + m_configuration->getNewConnectionPath());
        m_journal->add(m_name + ":check");
        ++m_checks;
        // The EAP-method stand-in fills the record like the real setting would.
        if (m_name == QLatin1String("40013")) {
            m_connectionSettings->setEap(QStringLiteral("peap"));
            m_connectionSettings->setId(QStringLiteral("Campus"));
        }
        if (mode == QLatin1String("pass"))
            return true;
        return mode == QLatin1String("fixable") && m_fixed;
    }
    void fix() override
    {
        m_journal->add(m_name + ":fix");
        m_fixed = true;
    }
    bool canFix() override { return m_setting->getRequiredValue() != QLatin1String("unfixable"); }

private:
    Journal *m_journal;
    QString m_name;
    int m_checks = 0;
    bool m_fixed = false;
};

// The production table's shape with stand-ins: 40041 builds two settings, the
// ids without a class build nothing, and the SSID-conflict step is counted.
class CountingFactory : public SettingFactory
{
public:
    explicit CountingFactory(Journal *journal, const QString &firefoxFile = QString())
        : m_journal(journal), m_firefoxFile(firefoxFile)
    {
    }

    SettingList build(int id, const Context &context) const override
    {
        SettingList settings;
        if (!isKnownId(id) || id == 61306 || id == 80004 || id == 80020 || id == 80024 || id == 80028)
            return settings;
        settings.push_back(std::make_unique<CountingSetting>(context, m_journal, QString::number(id)));
        if (id == 40041)
            settings.push_back(std::make_unique<CountingSetting>(context, m_journal, QStringLiteral("40041b")));
        return settings;
    }
    std::unique_ptr<SettingsBase> buildSsidConflict(const Context &) const override
    {
        m_journal->add(QStringLiteral("conflicts"));
        return std::make_unique<AlwaysClear>();
    }
    QString firefoxWorkingFile() const override { return m_firefoxFile; }

private:
    class AlwaysClear : public SettingsBase
    {
    public:
        AlwaysClear() : SettingsBase(nullptr, nullptr, nullptr, nullptr, nullptr) {}
        bool check() override { return true; }
    };

    Journal *m_journal;
    QString m_firefoxFile;
};

// Stands in for the desktop writer of user connections: gives the record a
// uuid and saves it with the older generation's user settings service, which
// announces it with NewConnection, or writes nothing at all.
class StandInWriter : public UserConnectionWriter
{
public:
    // `accepted`: what the writer reports; false as when the keyring refuses.
    StandInWriter(const QStringList &files, bool save, bool accepted = true)
        : m_files(files), m_save(save), m_accepted(accepted)
    {
    }

    bool writeUserConnection(ConnectionSettings *settings) override
    {
        ++writes;
        if (settings->getUuid().isEmpty())
            settings->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!m_save)
            return m_accepted;
        NmDouble::SettingsMap map;
        map["connection"] = {{"id", settings->getId()}, {"uuid", settings->getUuid()},
                             {"type", "802-3-ethernet"}};
        savedPath = NmDouble::addSavedConnection(Service::UserSettings, map);
        return m_accepted;
    }
    QStringList workingFiles() const override { return m_files; }

    int writes = 0;
    QString savedPath;

private:
    QStringList m_files;
    bool m_save;
    bool m_accepted;
};

QByteArray setting(const QByteArray &id, const QByteArray &mode, const QByteArray &text = "wrong",
                   bool required = true)
{
    return "<setting id=\"" + id + "\" is_required=\"" + (required ? "true" : "false") + "\"><incorrect_text>"
           + text + "</incorrect_text><required_value>" + mode + "</required_value></setting>";
}

QByteArray section(const QByteArray &id, const QByteArray &settings)
{
    return "<section id=\"" + id + "\">" + settings + "</section>";
}

QByteArray profile(const QByteArray &sections, const QByteArray &itemAttributes = QByteArray())
{
    return configWithItems("<network_item" + itemAttributes + "><name>Net</name><profiles><profile><name>P</name>"
                           "<sections>" + sections + "</sections></profile></profiles></network_item>");
}

} // namespace

class TestCheckSettings : public QObject
{
    Q_OBJECT

private:
    // One run of the worker over the document, with stand-in settings.
    struct Run
    {
        explicit Run(const QByteArray &xml) : config(xml), configuration(&config.logger) {}

        ParsedConfig config;
        Configuration configuration;
        Journal journal;
        std::unique_ptr<CheckSettings> worker;
        int sectionSignals = 0;
        QStringList errors;

        QStringList log() { return config.logLines(); }
    };

    std::unique_ptr<Run> makeRun(const QByteArray &xml, const QString &release, const QString &interfaceType = "1")
    {
        auto run = std::make_unique<Run>(xml);
        if (!run->config.ok)
            return nullptr;
        run->configuration.setOsName(QStringLiteral("Ubuntu"));
        run->configuration.setOsVersion(release);
        run->configuration.setNetworkIndex(0);
        run->configuration.setProfileIndex(0);
        run->configuration.setInterfaceType(interfaceType);
        run->configuration.setUserName(QStringLiteral("alice"));
        run->configuration.setPassword(QStringLiteral("secret"));
        run->worker = std::make_unique<CheckSettings>(&run->config.logger, &run->config.document,
                                                      &run->configuration, 0);
        run->worker->setSettingFactory(std::make_unique<CountingFactory>(&run->journal, m_firefoxFile));
        run->worker->setSystemPaths(m_paths);
        run->worker->setWaitTimes(200, 20);
        Run *raw = run.get();
        connect(run->worker.get(), &CheckSettings::showCheckingSignal, this, [raw] { ++raw->sectionSignals; });
        return run;
    }

    static bool finish(Run &run, int timeoutMs = 20000)
    {
        QSignalSpy finished(run.worker.get(), &QThread::finished);
        run.worker->start();
        return finished.wait(timeoutMs) || run.worker->isFinished();
    }

    static QStringList checksOnly(const QStringList &entries)
    {
        QStringList result;
        for (const QString &entry : entries)
            if (!entry.contains(QLatin1String(":path=")))
                result.append(entry);
        return result;
    }

    static bool underGeneration(const char *generation)
    {
        return NmDouble::generation() == QLatin1String(generation);
    }

    QTemporaryDir m_tmp;
    SystemUtils::Paths m_paths;
    QString m_firefoxFile;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // QtDBus finds the page's slot by the parameter's type name.
        qRegisterMetaType<QDBusObjectPath>();
        // No network applet is started by the tests, and the keyring check
        // looks at a directory of the test's own.
        QFile release(m_tmp.filePath("lsb-release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.write("DISTRIB_ID=Fedora\nDISTRIB_RELEASE=38\n");
        release.close();
        QVERIFY(QDir(m_tmp.path()).mkpath("tmp"));
        m_paths.lsbRelease = m_tmp.filePath("lsb-release");
        m_paths.osRelease = m_tmp.filePath("os-release");
        m_paths.tmpDir = m_tmp.filePath("tmp") + "/";
        QFile keyring(m_tmp.filePath("tmp/keyring-test"));
        QVERIFY(keyring.open(QIODevice::WriteOnly));
        keyring.close();
        qputenv("USER", QFileInfo(keyring.fileName()).owner().toLocal8Bit());
        qputenv("HOME", m_tmp.path().toLocal8Bit());
        m_firefoxFile = m_tmp.filePath("ff_profile.tmp");
    }

    void protocol_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("problem");
        QTest::newRow("passes") << QByteArray("pass") << QStringList{"40038:check"} << false;
        QTest::newRow("fixed") << QByteArray("fixable") << QStringList{"40038:check", "40038:fix", "40038:check"}
                               << false;
        QTest::newRow("fix does not help")
            << QByteArray("stays") << QStringList{"40038:check", "40038:fix", "40038:check"} << true;
        QTest::newRow("cannot fix") << QByteArray("unfixable") << QStringList{"40038:check"} << true;
    }

    void protocol()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, calls);
        QFETCH(bool, problem);
        auto run = makeRun(profile(section("0", setting("40038", mode, "NM asleep", false))), "22.04");
        QVERIFY(run);
        QVERIFY(finish(*run));
        QCOMPARE(checksOnly(run->journal.take()), calls);
        const QList<SettingProblem> problems = run->worker->getProblems();
        QCOMPARE(problems.size(), problem ? 1 : 0);
        if (problem) {
            QCOMPARE(problems[0].m_incorrectText, QStringLiteral("NM asleep"));
            QCOMPARE(problems[0].m_isRequired, false);
        }
        QVERIFY(!run->worker->hasFixableSettings());
    }

    // Sections in ascending id order whatever the file order; 40041 checks two
    // settings and can record two problems; ids without a class are logged.
    void sectionsInIdOrder()
    {
        auto run = makeRun(profile(section("5", setting("40039", "pass"))
                                   + section("0", setting("40041", "unfixable", "first") + setting("80004", "pass"))
                                   + section("1", setting("12345", "pass"))),
                           "22.04");
        QVERIFY(run);
        QVERIFY(finish(*run));
        QCOMPARE(checksOnly(run->journal.take()), (QStringList{"40041:check", "40041b:check", "40039:check"}));
        QCOMPARE(run->worker->getProblems().size(), 2);
        QCOMPARE(run->sectionSignals, 3);
        const QStringList log = run->log();
        QVERIFY(log.contains("Processing section 2..."));
        QVERIFY(log.contains("Section 5 has 1 setting(s) to check."));
        QVERIFY(log.contains("Everything is handled in section 5."));
        QVERIFY(log.contains("Unknown setting id of '80004'."));
        QVERIFY(log.contains("Unknown setting id of '12345'."));
        QVERIFY(log.indexOf("Section 0 has 2 setting(s) to check.") < log.indexOf("Section 1 has 1 setting(s) to check."));
    }

    // 80028 always tests the Firefox profile list (read) and the proxy's
    // working file (write); 40043 the writer's working files, only on the
    // releases that write through them: each failure is a problem of that
    // setting.
    void workingFileChecks_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("writerFilesTested");
        QTest::newRow("GConf release") << "10.10" << true;
        QTest::newRow("AddConnection release") << "22.04" << false;
    }

    void workingFileChecks()
    {
        QFETCH(QString, release);
        QFETCH(bool, writerFilesTested);
        auto run = makeRun(profile(section("0", setting("80028", "pass", "proxy") + setting("40043", "pass", "name"))),
                           release);
        QVERIFY(run);
        StandInWriter writer({m_tmp.filePath("keytool.py"), m_tmp.filePath("missing/gconf.config")}, false);
        run->worker->setUserConnectionWriter(&writer);
        QVERIFY(finish(*run));
        const QList<SettingProblem> problems = run->worker->getProblems();
        QCOMPARE(problems.size(), writerFilesTested ? 2 : 1);
        QCOMPARE(problems[0].m_incorrectText, QStringLiteral("proxy"));  // no profiles.ini in HOME
        if (writerFilesTested)
            QCOMPARE(problems[1].m_incorrectText, QStringLiteral("name"));  // missing directory
        const QStringList log = run->log();
        QVERIFY(log.contains("Unable to open " + m_tmp.path() + "/.mozilla/firefox/profiles.ini for read."));
        QVERIFY(log.contains("'" + m_firefoxFile + "' is readable."));
        QCOMPARE(log.contains("'" + m_tmp.filePath("keytool.py") + "' is readable."), writerFilesTested);
        QVERIFY(!log.contains("Unknown setting id of '80028'."));
        QVERIFY(!QFile::exists(m_firefoxFile));
        QCOMPARE(checksOnly(run->journal.take()), QStringList{"40043:check"});
    }

    // A setting id that is not a number: the page is told, the worker waits
    // until the page has shown it, then goes on with the next setting.
    void errorHandShake()
    {
        auto run = makeRun(profile(section("0", setting("abc", "pass") + setting("40038", "pass"))), "22.04");
        QVERIFY(run);
        Run *raw = run.get();
        bool nextRanBeforeAnswer = true;
        connect(run->worker.get(), &CheckSettings::errorSignal, this,
                [raw, &nextRanBeforeAnswer](const QString &header, const QString &text) {
                    raw->errors << header << text;
                    QTest::qWait(300); // the page's message box is open
                    nextRanBeforeAnswer = !raw->journal.take().isEmpty();
                    raw->worker->continueAfterError();
                });
        QVERIFY(finish(*run));
        QCOMPARE(run->errors, (QStringList{"Error Converting String",
                                           "Unable to convert the string in the setting ID to an integer value!"}));
        QVERIFY(!nextRanBeforeAnswer);
        QCOMPARE(checksOnly(run->journal.take()), QStringList{"40038:check"});
        QVERIFY(run->worker->getProblems().isEmpty());
        QVERIFY(run->log().contains("Couldn't convert 'abc' to a string!"));
    }

    // Newer generation: the connection goes out with AddConnection right after
    // section "1" when nothing failed up to there, and not otherwise.
    void writeAfterSectionOne_data()
    {
        QTest::addColumn<QByteArray>("sections");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("problems");
        QTest::newRow("problem only after 1")
            << section("0", setting("40038", "pass")) + section("1", setting("40013", "pass"))
                   + section("2", setting("40039", "unfixable"))
            << true << 1;
        QTest::newRow("problem in 0") << section("0", setting("40038", "unfixable"))
                                             + section("1", setting("40013", "pass"))
                                             + section("2", setting("40039", "pass"))
                                      << false << 1;
        QTest::newRow("no section 1") << section("0", setting("40038", "pass")) + section("2", setting("40039", "pass"))
                                      << false << 0;
    }

    void writeAfterSectionOne()
    {
        if (!underGeneration("0.9"))
            QSKIP("runs under the other generation's double");
        QFETCH(QByteArray, sections);
        QFETCH(bool, written);
        QFETCH(int, problems);
        auto run = makeRun(profile(sections), "22.04");
        QVERIFY(run);
        NmDouble::clearCalls(Service::Manager);
        QVERIFY(finish(*run));
        QCOMPARE(NmDouble::calls(Service::Manager, "AddConnection").size(), written ? 1 : 0);
        QCOMPARE(run->worker->getProblems().size(), problems);
        QVERIFY(!run->worker->m_criticalError);
        const QString path = run->configuration.getNewConnectionPath();
        QCOMPARE(!path.isEmpty(), written);
        // The setting of section 2 already saw the new connection.
        QVERIFY(run->journal.take().contains("40039:path=" + path));
        if (written) {
            QVERIFY(run->log().contains("New connection can be found at : " + path));
            // The session's credentials filled the empty identity and password.
            const NmDouble::SettingsMap saved = NmDouble::savedSettings(Service::Manager, path);
            QCOMPARE(saved["802-1x"].value("identity").toString(), QStringLiteral("alice"));
            QCOMPARE(run->configuration.getConnectionUuid(), saved["connection"].value("uuid").toString());
        }
    }

    // A refused AddConnection (after its one retry) is not a success.
    void failedAddIsCritical()
    {
        if (!underGeneration("0.9"))
            QSKIP("runs under the other generation's double");
        auto run = makeRun(profile(section("1", setting("40013", "pass"))), "22.04");
        QVERIFY(run);
        for (int i = 0; i < 2; ++i)
            NmDouble::failNext(Service::Manager, "AddConnection", "org.freedesktop.NetworkManager.Settings.Failed",
                               "refused");
        QVERIFY(finish(*run));
        QVERIFY(run->worker->m_criticalError);
        QVERIFY(run->configuration.getNewConnectionPath().isEmpty());
        QVERIFY(run->log().contains("The new connection could not be written!"));
    }

    // Older generation: the writer saves the connection, then the worker waits
    // for the page to pass on NetworkManager's announcement, searching the
    // connection lists itself after each attempt that times out.
    void olderGenerationWrite_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("announce");
        QTest::newRow("announced") << true << true;
        QTest::newRow("found by search") << true << false;
        QTest::newRow("never written") << false << false;
        QTest::newRow("refused by the keyring") << false << false;
    }

    void olderGenerationWrite()
    {
        if (!underGeneration("0.8"))
            QSKIP("runs under the other generation's double");
        QFETCH(bool, save);
        QFETCH(bool, announce);
        auto run = makeRun(profile(section("1", setting("40013", "pass"))), "10.10");
        QVERIFY(run);
        const bool refused = QTest::currentDataTag() == QByteArray("refused by the keyring");
        StandInWriter writer({}, save, !refused);
        run->worker->setUserConnectionWriter(&writer);
        PageStandIn page(&run->configuration, run->worker.get());
        Run *raw = run.get();
        connect(run->worker.get(), &CheckSettings::errorSignal, this, [raw](const QString &header, const QString &) {
            raw->errors << header;
            raw->worker->continueAfterError();
        });
        // The page listens to the older generation's announcement of new connections.
        const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManagerSettings");
        const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManagerSettings");
        if (announce) {
            const bool connected = QDBusConnection::systemBus().connect(
                NmDouble::serviceName(Service::UserSettings), settingsPath, settingsInterface,
                QStringLiteral("NewConnection"), &page, SLOT(newConnection(QDBusObjectPath)));
            QVERIFY2(connected, qPrintable(QDBusConnection::systemBus().lastError().message()));
        }
        run->worker->setWaitTimes(announce ? 5000 : 150, 20);

        QElapsedTimer timer;
        timer.start();
        QVERIFY(finish(*run));
        QCOMPARE(writer.writes, 1);
        QVERIFY(run->configuration.getKeyringValid());
        const QStringList log = run->log();
        if (refused) {
            // Nothing was written, so nothing is waited for: the page hears
            // of the keyring at once and shows the failure.
            QVERIFY(run->worker->m_criticalError);
            QCOMPARE(run->errors, QStringList{"Keyring"});
            QVERIFY(!log.contains("Doing a manual search for the connection. (Every 5 seconds.)"));
            return;
        }
        QVERIFY(run->errors.isEmpty());
        if (announce) {
            QVERIFY(timer.elapsed() < 4000);
            QVERIFY(!log.contains("Doing a manual search for the connection. (Every 5 seconds.)"));
        }
        if (save) {
            QVERIFY(!run->worker->m_criticalError);
            QCOMPARE(run->configuration.getNewConnectionPath(), writer.savedPath);
            const NmDouble::SettingsMap saved = NmDouble::savedSettings(Service::UserSettings, writer.savedPath);
            QVERIFY(!run->configuration.getConnectionUuid().isEmpty());
            QCOMPARE(run->configuration.getConnectionUuid(), saved["connection"].value("uuid").toString());
            if (!announce)
                QVERIFY(log.contains("Found in the user connection list."));
        } else {
            QVERIFY(run->worker->m_criticalError);
            QCOMPARE(log.count("Doing a manual search for the connection. (Every 5 seconds.)"),
                     CheckSettings::NewConnectionAttempts);
            QVERIFY(log.contains("Unable to locate necessary connection path after checking manually for 30 seconds!"));
        }
        if (announce)
            QDBusConnection::systemBus().disconnect(NmDouble::serviceName(Service::UserSettings), settingsPath,
                                                    settingsInterface, QStringLiteral("NewConnection"), &page,
                                                    SLOT(newConnection(QDBusObjectPath)));
    }

    // Credentials only: the saved connection gets the new identity and
    // password and keeps every other key; when it cannot be read, nothing is
    // written back over it. On the older generation the system and the user
    // service both hold a connection at the same path: only the one with this
    // run's uuid changes.
    void updateCredentials_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<bool>("readFails");
        QTest::newRow("newer") << "0.9" << false;
        QTest::newRow("newer, read fails") << "0.9" << true;
        QTest::newRow("older, user service") << "0.8" << false;
    }

    void updateCredentials()
    {
        QFETCH(QString, generation);
        QFETCH(bool, readFails);
        if (NmDouble::generation() != generation)
            QSKIP("runs under the other generation's double");
        const bool older = NmDouble::isOlderGeneration();
        const Service ours = older ? Service::UserSettings : Service::Manager;

        NmDouble::SettingsMap saved;
        saved["connection"] = {{"id", "Campus"}, {"uuid", "our-uuid"}, {"type", "802-3-ethernet"}};
        saved["802-1x"] = {{"eap", QStringList{"tls"}},
                           {"identity", "old"},
                           {"private-key", QByteArray("file:///home/alice/key.pem")},
                           {"domain-suffix-match", "radius.example.org"}};
        const QString path = NmDouble::addSavedConnection(ours, saved);
        // The system service numbers its connections on its own: add until
        // one of them has the same path.
        NmDouble::SettingsMap other;
        other["connection"] = {{"id", "Other"}, {"uuid", "other-uuid"}, {"type", "802-3-ethernet"}};
        other["802-1x"] = {{"eap", QStringList{"tls"}}, {"identity", "someone"}};
        QString otherPath;
        for (int i = 0; older && otherPath != path && i < 50; ++i)
            otherPath = NmDouble::addSavedConnection(Service::SystemSettings, other);
        QCOMPARE(otherPath, older ? path : QString());

        auto run = makeRun(profile(section("1", setting("40013", "pass"))), older ? "10.10" : "22.04");
        QVERIFY(run);
        run->configuration.setUpdateCredentialsOnly(true);
        run->configuration.setConnectionUuid(QStringLiteral("our-uuid"));
        run->configuration.setNewConnectionPath(path);
        NmDouble::clearCalls(ours);
        if (readFails)
            NmDouble::failNext(ours, "GetSettings", "org.freedesktop.NetworkManager.Settings.Failed", "unreadable",
                               path);
        QVERIFY(finish(*run));
        QCOMPARE(run->sectionSignals, 0);
        QVERIFY(run->journal.take().isEmpty());
        QVERIFY(!run->worker->m_criticalError);

        const NmDouble::SettingsMap now = NmDouble::savedSettings(ours, path);
        QCOMPARE(NmDouble::calls(ours, "Update").size(), readFails ? 0 : 1);
        QCOMPARE(now["connection"].value("id").toString(), QStringLiteral("Campus"));
        QCOMPARE(now["802-1x"].value("identity").toString(), readFails ? QStringLiteral("old") : QStringLiteral("alice"));
        QCOMPARE(now["802-1x"].value("private-key").toByteArray(), QByteArray("file:///home/alice/key.pem"));
        QCOMPARE(now["802-1x"].value("domain-suffix-match").toString(), QStringLiteral("radius.example.org"));
        if (!readFails)
            QCOMPARE(now["802-1x"].value("password").toString(), QStringLiteral("secret"));
        if (older)
            QCOMPARE(NmDouble::savedSettings(Service::SystemSettings, otherPath)["802-1x"].value("identity").toString(),
                     QStringLiteral("someone"));
    }

    // The conflict step runs last, only for Wi-Fi, and not when the network
    // item says to leave conflicts alone.
    void conflictStep_data()
    {
        QTest::addColumn<QString>("interfaceType");
        QTest::addColumn<QByteArray>("conflict");
        QTest::addColumn<bool>("runs");
        QTest::newRow("wifi") << "2" << QByteArray("0") << true;
        QTest::newRow("wifi, conflicts ignored") << "2" << QByteArray("2") << false;
        QTest::newRow("wired") << "1" << QByteArray("0") << false;
    }

    void conflictStep()
    {
        QFETCH(QString, interfaceType);
        QFETCH(QByteArray, conflict);
        QFETCH(bool, runs);
        auto run = makeRun(profile(section("0", setting("40038", "pass")), " conflict=\"" + conflict + "\""), "22.04",
                           interfaceType);
        QVERIFY(run);
        QVERIFY(finish(*run));
        const QStringList entries = checksOnly(run->journal.take());
        QCOMPARE(entries.contains("conflicts"), runs);
        if (runs)
            QCOMPARE(entries.last(), QStringLiteral("conflicts"));
    }

    // The production table: every id of the profile format, 40042 as 40014,
    // 40041's interfaces file then management check, 40043's connection name,
    // the desktop settings.
    void productionTable()
    {
        Logger logger(m_tmp.filePath("table.log"));
        Configuration configuration(&logger);
        ConnectionSettings connection;
        ConfigSetting record;
        SettingFactory::Context context;
        context.setting = &record;
        context.logger = &logger;
        context.configuration = &configuration;
        context.connectionSettings = &connection;
        const SettingFactory factory;
        for (const int id : {40012, 40013, 40014, 40015, 40019, 40025, 40038, 40039, 40040, 40041, 40042, 40043,
                             40046, 61302, 61306, 80004, 80020, 80024, 80028}) {
            QVERIFY2(SettingFactory::isKnownId(id), qPrintable(QString::number(id)));
            QVERIFY2(!factory.build(id, context).empty(), qPrintable(QString::number(id)));
        }
        QVERIFY(!SettingFactory::isKnownId(40016));
        QVERIFY(factory.build(40016, context).empty());
        for (const int id : {40014, 40042}) {
            const auto settings = factory.build(id, context);
            QCOMPARE(settings.size(), size_t(1));
            QVERIFY(dynamic_cast<LinuxDot1XInnerSetting *>(settings[0].get()));
        }
        const auto interfaceChecks = factory.build(40041, context);
        QCOMPARE(interfaceChecks.size(), size_t(2));
        QVERIFY(dynamic_cast<InterfacesFileBlocking *>(interfaceChecks.front().get()));
        QVERIFY(dynamic_cast<NetworkManagerManagesIntSetting *>(interfaceChecks.back().get()));
        QVERIFY(dynamic_cast<NetworkManagerConnectionNameSetting *>(factory.build(40043, context).back().get()));
        QVERIFY(dynamic_cast<ProcessStateSetting *>(factory.build(80004, context).front().get()));
        QVERIFY(dynamic_cast<LinuxSystemClockSetting *>(factory.build(80020, context).front().get()));
        QVERIFY(dynamic_cast<LinuxSystemClockByUrlSetting *>(factory.build(80024, context).front().get()));
        // One record, both proxies: the browser's first, then the desktop's.
        const auto proxies = factory.build(80028, context);
        QCOMPARE(proxies.size(), size_t(2));
        QVERIFY(dynamic_cast<FirefoxProxy *>(proxies.front().get()));
        QVERIFY(dynamic_cast<UbuntuProxy *>(proxies.back().get()));
        // Every working file of a run lies in its private folder.
        const QString folder = WorkingFolder::forRun().path();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QFileInfo(factory.firefoxWorkingFile()).path(), folder);
        const auto writer = factory.buildUserConnectionWriter(&logger);
        QVERIFY(dynamic_cast<GConfWriter *>(writer.get()));
        for (const QString &file : writer->workingFiles())
            QCOMPARE(QFileInfo(file).path(), folder);
        QVERIFY(dynamic_cast<LinuxSSIDConflict *>(factory.buildSsidConflict(context).get()));
    }
};

QTEST_GUILESS_MAIN(TestCheckSettings)
#include "tst_checksettings.moc"
