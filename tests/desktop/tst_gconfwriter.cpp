// The writer of GConf user connections against the session's real GConf and
// keyring (with-desktop-session), with the older generation's settings
// services as doubles for the numbering fallback.

#include "core/Logger.h"
#include "core/RootEnvironment.h"
#include "core/WorkingFolder.h"
#include "desktop/GConfEntryList.h"
#include "desktop/GConfWriter.h"
#include "networkmanager/ConnectionSettings.h"
#include "support/DesktopSession.h"
#include "support/NmDouble.h"
#include "support/StandInCommands.h"
#include "support/TemporaryHome.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

using Service = NmDouble::Service;

namespace {

// The folder the tests share in the session's GConf, where a connection's entries lie under its
// number, as in 0/connection/id. connectionEntries() spells the same path out as its base, so both
// must change together, or loaded entries would land outside the folder that init() clears.
const QString Connections = QStringLiteral("/system/networking/connections");

// Watches the process table while it lives and keeps the argument vector of
// every keyring script it sees.
class ArgvWatcher
{
public:
    // The path is kept as bytes in the file system's encoding, since it is compared with the raw
    // contents of /proc.
    explicit ArgvWatcher(const QString &script) : m_script(QFile::encodeName(script)), m_thread([this] { watch(); })
    {
    }
    // A failed QVERIFY returns from the test before it calls stop() itself. Destroying a
    // std::thread that is still joinable ends the program, so the thread is joined here too.
    ~ArgvWatcher() { stop(); }

    // The list has no lock: it may be read only once the thread is joined, which is why the flag
    // and the join come first. A second call, such as the destructor's, finds nothing to join and
    // returns the same list.
    QList<QByteArray> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    void watch()
    {
        // There is no pause between passes, as a script that starts and ends between two of them
        // goes unseen.
        while (!m_stop) {
            const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString &entry : entries) {
                QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
                // Only folders named by a number belong to processes. One may end between the
                // listing and the open, so a failed open is skipped and not taken for an error.
                if (!entry.front().isDigit() || !file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray argv = file.readAll();
                // The arguments are separated by zero bytes, and the script's path may stand
                // anywhere among them. Every pass meets a running script again, so a vector
                // already kept is not added twice.
                if (argv.contains(m_script) && !m_seen.contains(argv))
                    m_seen.append(argv);
            }
        }
    }

    QByteArray m_script;
    // Set by the test's thread while the watching thread reads it, hence atomic.
    std::atomic<bool> m_stop{false};
    QList<QByteArray> m_seen;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread starts watch() at once, which uses the three above.
    std::thread m_thread;
};

// As the first argument, this makes main() run writeAsRoot() instead of the tests. A child process
// is used because the cut changes the environment of the process it runs in, which the other tests
// still need.
const char *const RootWriterChild = "--root-writer";

// In a child, as the wizard's entry leaves a run as root: the environment
// cut, then one connection with its secret written; argv[2] the log. Exits 0
// when the writer reports the connection written.
int writeAsRoot(char **argv)
{
    // The cut comes before the application object and the writer, so that whatever they start
    // inherits the reduced environment. The code 3 tells a failed cut from a failed write, which
    // gives 1.
    if (!RootEnvironment::ofThisProcess().apply())
        return 3;
    // A count of 1 hides the switch and the log path from the application. It is a variable
    // because QCoreApplication keeps a reference to it, so it has to outlive the object.
    int argc = 1;
    QCoreApplication application(argc, argv);
    ConnectionSettings settings;
    settings.setId(QStringLiteral("Root"));
    settings.setSsid("Root");
    settings.setKeyMgmt(QStringLiteral("wpa-psk"));
    settings.setPsk(QStringLiteral("a pre-shared key"));
    Logger logger(QString::fromLocal8Bit(argv[2]));
    return GConfWriter(&logger).writeUserConnection(&settings) ? 0 : 1;
}

const char *const RootDumpChild = "--root-dump";

// In a child, as a run as root: the environment cut, what the cut dropped
// logged to argv[2], then the next connection number read with gconftool-2.
int dumpAsRoot(char **argv)
{
    // Kept in a variable because its note is logged after the cut, when the logger exists;
    // sessionBusAddressRunsNothing() looks for that note in the log.
    const RootEnvironment environment = RootEnvironment::ofThisProcess();
    if (!environment.apply())
        return 3;
    int argc = 1;
    QCoreApplication application(argc, argv);
    Logger logger(QString::fromLocal8Bit(argv[2]));
    logger.log(environment.note());
    // The number is ignored and the child exits with 0 whatever it is: the test asks only what was
    // run on the way to it.
    GConfWriter(&logger).getNextConnectionIdFromDump();
    return 0;
}

// Builds a file for DesktopSession::load() in GConf's dump format, with keys relative to the base.
// The list {0, 3} gives 0/connection/id with the value "Net 0" and 3/connection/id with "Net 3";
// no other keys are needed to make a number count as taken.
QByteArray connectionEntries(const QList<int> &numbers)
{
    QByteArray entries;
    for (const int n : numbers)
        entries += "<entry><key>" + QByteArray::number(n) + "/connection/id</key><value><string>Net "
                   + QByteArray::number(n) + "</string></value></entry>\n";
    return "<gconfentryfile><entrylist base=\"/system/networking/connections\">\n" + entries
           + "</entrylist></gconfentryfile>\n";
}

} // namespace

// Secrets are looked up by the uuid of the connection just written, so that keyring items stored
// by other tests or rows do not match.
class TestGConfWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_logs = 0;

    // Each call gives a new name, starting with writer1.log. A test that shares a log with a child
    // must therefore call this once and keep the result.
    QString logPath() { return m_dir.filePath(QStringLiteral("writer%1.log").arg(++m_logs)); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the test functions, so they neither clear GConf nor
        // store secrets when the private session is missing.
        if (!DesktopSession::active())
            QSKIP("needs the private session of with-desktop-session");
        QVERIFY(m_dir.isValid());
    }

    // Runs before each data row as well as each test function. The writer numbers a connection one
    // past the highest it finds, so writeConnection() can count on number 0 in every row.
    void init() { QVERIFY(DesktopSession::clear(Connections)); }

    // One connection of each kind written, dumped back and read; its secret
    // found in the keyring by its attributes, exactly as typed, and never in
    // the keyring script's argument vector or in the log.
    void writeConnection_data()
    {
        QTest::addColumn<QByteArray>("ssid");
        QTest::addColumn<QString>("keyMgmt");
        QTest::addColumn<QString>("psk");
        QTest::addColumn<QString>("eap");
        // A value of -1 means no version: the wired row has it and expects no phase1-peapver. The
        // TLS row passes 1 and expects none either, since the entry belongs to PEAP alone.
        QTest::addColumn<int>("peapVersion");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("secretSetting");  // "name/key" of the keyring item; empty: none
        QTest::addColumn<QStringList>("present");     // "suffix=value" read back under connection 0
        QTest::addColumn<QStringList>("absent");      // suffixes not written

        // Dollar signs, a space, a quote and backticks are characters a shell would expand or
        // split at, so this value comes back unchanged only if no step on the way interprets it.
        const QString hard = QStringLiteral("pa$$ \"wo`rd`");
        // A password is given although the network has no key management: it must not lead to a
        // keyring item.
        QTest::newRow("open") << QByteArray("Cafe") << "" << "" << "" << -1 << hard << ""
                              << QStringList{"/connection/type=802-11-wireless", "/802-11-wireless/mode=infrastructure",
                                             "/ipv6/method=ignore"}
                              << QStringList{"/802-11-wireless/security", "/802-11-wireless-security/key-mgmt",
                                             "/802-1x/name"};
        QTest::newRow("wpa-personal") << QByteArray("Home") << "wpa-psk" << "my $key \"`x`\"" << "" << -1 << ""
                                      << "802-11-wireless-security/psk"
                                      << QStringList{"/802-11-wireless/security=802-11-wireless-security",
                                                     "/802-11-wireless-security/key-mgmt=wpa-psk"}
                                      << QStringList{"/802-1x/name"};
        // The ampersand and angle brackets in the connection's name have to be escaped in the XML
        // handed to GConf; the name read back must be the plain one again.
        QTest::newRow("peap version 1") << QByteArray("Campus") << "wpa-eap" << "" << "peap" << 1 << hard
                                        << "802-1x/password"
                                        << QStringList{"/802-1x/eap=peap", "/802-1x/phase1-peapver=1",
                                                       "/802-1x/identity=alice", "/802-1x/ca-cert=/certs/ca.pem",
                                                       "/802-1x/nma-path-ca-cert=/certs/ca.pem",
                                                       "/connection/id=R&D <Campus>", "/connection/autoconnect=false"}
                                        << QStringList{"/802-1x/nma-path-client-cert"};
        // The password is filled in here as well, but the item expected is the private key's. The
        // method is written in the case it was given, TLS and not tls.
        QTest::newRow("eap-tls") << QByteArray("Campus") << "wpa-eap" << "" << "TLS" << 1 << hard
                                 << "802-1x/nma-private-key-password"
                                 << QStringList{"/802-1x/eap=TLS", "/802-1x/nma-path-client-cert=/certs/me.der",
                                                "/802-1x/nma-path-private-key=/certs/me.key"}
                                 << QStringList{"/802-1x/phase1-peapver"};
        // The empty SSID is what makes the connection a wired one. Without key management, the EAP
        // method alone calls for a secret.
        QTest::newRow("wired 802.1x") << QByteArray() << "" << "" << "peap" << -1 << hard << "802-1x/password"
                                      << QStringList{"/connection/type=802-3-ethernet",
                                                     "/802-3-ethernet/name=802-3-ethernet", "/802-1x/name=802-1x",
                                                     "/ipv4/method=auto"}
                                      << QStringList{"/802-11-wireless/ssid", "/802-1x/phase1-peapver"};
    }

    void writeConnection()
    {
        QFETCH(QByteArray, ssid);
        QFETCH(QString, keyMgmt);
        QFETCH(QString, psk);
        QFETCH(QString, eap);
        QFETCH(int, peapVersion);
        QFETCH(QString, password);
        QFETCH(QString, secretSetting);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        ConnectionSettings settings;
        // The name and the autoconnect flag hang on the row's tag, so renaming that row would
        // break the entries it expects.
        settings.setId(QTest::currentDataTag() == QByteArray("peap version 1") ? "R&D <Campus>" : "Net");
        settings.setSsid(ssid);
        settings.setKeyMgmt(keyMgmt);
        settings.setPsk(psk);
        settings.setEap(eap);
        settings.setPeapVersion(peapVersion);
        settings.setPassword(password);
        settings.setIdentity(eap.isEmpty() ? QString() : QStringLiteral("alice"));
        settings.setAutoconnect(QTest::currentDataTag() != QByteArray("peap version 1"));
        if (eap == QLatin1String("peap"))
            settings.setCaCert(QStringLiteral("/certs/ca.pem"));
        if (eap == QLatin1String("TLS")) {
            settings.m_clientCert = QStringLiteral("/certs/me.der");
            settings.m_privateKey = QStringLiteral("/certs/me.key");
        }

        Logger logger(logPath());
        GConfWriter writer(&logger);
        // Started before the write, as the script runs only during it. The path is known from the
        // writer although the script file need not exist yet.
        ArgvWatcher watcher(writer.keytoolPath());
        QVERIFY(writer.writeUserConnection(&settings));
        const QList<QByteArray> argvs = watcher.stop();
        const QStringList log = logger.getLines();

        const QString uuid = settings.getUuid();
        QCOMPARE(uuid.size(), 36);
        const GConfEntryList entries = DesktopSession::dump(Connections);
        // A missing entry reads as "<absent>", which keeps it apart from an entry with an empty
        // value and shows up plainly in a failed comparison.
        const auto value = [&entries](const QString &suffix) {
            const std::optional<GConfEntry> entry = entries.findEntry("0" + suffix);
            return entry ? entry->getValue() : QStringLiteral("<absent>");
        };
        QCOMPARE(value("/connection/uuid"), uuid);
        QCOMPARE(value("/connection/name"), QStringLiteral("connection"));
        QCOMPARE(value("/connection/timestamp"), QStringLiteral("1258500855"));
        // Split at the first equals sign only: "/802-1x/eap=peap" gives the suffix "/802-1x/eap"
        // and the value "peap", and a value with further equals signs would stay whole.
        for (const QString &expected : present)
            QCOMPARE(value(expected.section('=', 0, 0)), expected.section('=', 1));
        for (const QString &suffix : absent)
            QVERIFY2(!entries.findEntry("0" + suffix), qPrintable(suffix));
        // For "Cafe" this is "101", the code of the letter e.
        if (!ssid.isEmpty())  // the list's last element: the SSID's last byte
            QCOMPARE(value("/802-11-wireless/ssid"), QString::number(ssid.back()));

        // The working files are gone, and they lay in the run's private folder.
        for (const QString &file : writer.workingFiles()) {
            QVERIFY2(!QFile::exists(file), qPrintable(file));
            QCOMPARE(QFileInfo(file).path(), WorkingFolder::forRun().path());
        }

        if (secretSetting.isEmpty()) {
            QVERIFY(log.contains("Network is open, not setting a password."));
            QVERIFY(DesktopSession::searchLabels({{"connection-uuid", uuid}}).isEmpty());
            QVERIFY(argvs.isEmpty());
            return;
        }
        const QString settingName = secretSetting.section('/', 0, 0);
        const QString settingKey = secretSetting.section('/', 1);
        // The same choice the keyring item reflects: a pre-shared key if there is one, then the
        // private key's password for TLS, otherwise the user's password.
        const QString secret = !psk.isEmpty()             ? psk
                               : eap == QLatin1String("TLS") ? settings.getPrivateKeyPassword()
                                                             : password;
        const QMap<QString, QString> attributes{
            {"connection-uuid", uuid}, {"setting-name", settingName}, {"setting-key", settingKey}};
        QCOMPARE(QString::fromUtf8(DesktopSession::lookupSecret(attributes)), secret);
        // One item per connection: a TLS connection never stores the password.
        QCOMPARE(DesktopSession::searchLabels({{"connection-uuid", uuid}}),
                 QStringList{"Network secret for " + settings.getId() + "/" + secretSetting});
        QVERIFY(!DesktopSession::dumpText(Connections).contains(secret.toUtf8()));

        // Without this check the loop below would pass on an empty list and prove nothing about
        // the arguments.
        QVERIFY(!argvs.isEmpty());
        for (const QByteArray &argv : argvs) {
            // The zero bytes become spaces for the failure message, which would otherwise end
            // after the first argument.
            const QByteArray shown = QByteArray(argv).replace('\0', ' ');
            QVERIFY2(!argv.contains(secret.toUtf8()), shown.constData());
            // The last two arguments are -w and a lone dash, so a dash stands where the secret
            // would. The length is given because the literal holds zero bytes: two characters, a
            // zero, the dash and a zero make 5.
            QVERIFY2(argv.endsWith(QByteArray("-w\0-\0", 5)), shown.constData());
            // Run through its interpreter: a folder mounted noexec cannot stop it.
            QVERIFY2(argv.startsWith(QByteArray("/usr/bin/python3\0-I\0", 20) + QFile::encodeName(writer.keytoolPath())),
                     shown.constData());
        }
        for (const QString &line : log)
            QVERIFY2(!line.contains(secret), qPrintable(line));
        if (psk.isEmpty())
            QVERIFY(log.contains("Executing : " + writer.keytoolPath() + " -s -n 'Network secret for " + settings.getId() + "/"
                                 + secretSetting + "' -p connection-uuid=" + uuid + ",setting-name=" + settingName
                                 + ",setting-key=" + settingKey + " -w"));
    }

    // The keyring script runs with root's rights when the wizard does, in the
    // user's environment and home: nothing the user planted for Python may run
    // with it. Each row plants code that leaves a marker file.
    void userPythonCodeNotRun_data()
    {
        QTest::addColumn<QString>("place"); // "usersite/NAME" or "pythonpath/NAME"
        QTest::newRow(".pth in the user's site-packages") << "usersite/bh.pth";
        QTest::newRow("usercustomize in the user's site-packages") << "usersite/usercustomize.py";
        QTest::newRow("sitecustomize on PYTHONPATH") << "pythonpath/sitecustomize.py";
    }

    void userPythonCodeNotRun()
    {
        QFETCH(QString, place);
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString marker = home.filePath(QStringLiteral("ran"));
        // One line that begins with import, because Python executes only such lines of a .pth file
        // and takes the others for paths. The same text is also valid as a module.
        const QByteArray code = "import os; open('" + QFile::encodeName(marker) + "', 'w').close()\n";

        QString folder;
        if (place.startsWith(QLatin1String("usersite/"))) {
            // Where this python looks for the user's packages under the temporary home.
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import site; print(site.getusersitepackages())")});
            QVERIFY(python.waitForFinished(10000));
            folder = QString::fromUtf8(python.readAllStandardOutput().trimmed());
            // Makes sure that the temporary home is in effect before anything is planted, so that
            // no file ends up in the real user's packages.
            QVERIFY2(folder.startsWith(home.path()), qPrintable(folder));
        } else {
            folder = home.filePath(QStringLiteral("pythonpath"));
        }
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QLatin1Char('/') + place.section(QLatin1Char('/'), 1), code));
        const QByteArray oldPythonPath = qgetenv("PYTHONPATH");
        // Set up before the variable is changed, so that a failed check further down restores it
        // too.
        const auto restore = qScopeGuard([&oldPythonPath] { qputenv("PYTHONPATH", oldPythonPath); });
        qputenv("PYTHONPATH", QFile::encodeName(home.filePath(QStringLiteral("pythonpath"))));

        ConnectionSettings settings;
        settings.setId(QStringLiteral("Home"));
        settings.setSsid("Home");
        settings.setKeyMgmt(QStringLiteral("wpa-psk"));
        settings.setPsk(QStringLiteral("a pre-shared key"));
        Logger logger(logPath());
        // The write has to succeed, or a missing marker could just mean that the script never ran.
        QVERIFY(GConfWriter(&logger).writeUserConnection(&settings));
        QVERIFY2(!QFile::exists(marker), "the user's Python code ran with the keyring script");
    }

    // GI_TYPELIB_PATH decides which typelib, and so which library, the
    // keyring script loads: a run as root must not pass the user's on. The
    // typelib planted here is no typelib at all, so the script fails when it
    // reaches it.
    void userTypelibNotLoaded()
    {
        if (::geteuid() != 0)
            QSKIP("the environment is cut only as root");
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString typelibs = home.filePath(QStringLiteral("typelibs"));
        QVERIFY(QDir().mkpath(typelibs));
        // GI_TYPELIB_PATH is searched before the built-in folders, so these files would be picked
        // ahead of the installed ones if the variable reached the script.
        for (const char *name : {"Secret-1.typelib", "GLib-2.0.typelib", "GObject-2.0.typelib", "Gio-2.0.typelib"})
            QVERIFY(writeFile(typelibs + QLatin1Char('/') + QLatin1String(name), "not a typelib\n"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set in a copy handed to the child; the test's own environment stays as it is.
        environment.insert(QStringLiteral("GI_TYPELIB_PATH"), typelibs);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = logPath();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(RootWriterChild), log});
        QVERIFY(child.waitForFinished(30000));
        // Checked before the exit code, which has no meaning after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, readFile(log).constData());
    }

    // A session bus address may name a program for the bus library to run
    // (unixexec:), and gconftool-2 reaches the session bus through it: as
    // root the address is dropped, so the program never runs with root's
    // rights.
    void sessionBusAddressRunsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("the environment is cut only as root");
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString program = home.filePath(QStringLiteral("bus-program"));
        // The program appends the user id it runs under to a file beside it, so a failure message
        // shows with whose rights it ran.
        QVERIFY(writeFile(program, "#!/bin/sh\n/usr/bin/id -u >> '" + QFile::encodeName(program) + ".ran'\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unixexec:path=") + program);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = logPath();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(RootDumpChild), log});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(!QFile::exists(program + QStringLiteral(".ran")), readFile(program + QStringLiteral(".ran")));
        // The note shows that the address was really dropped; the missing file alone could also
        // mean that nothing tried to reach the bus.
        QVERIFY2(readFile(log).contains("DBUS_SESSION_BUS_ADDRESS (a transport other than a local socket)"),
                 readFile(log).constData());
    }

    // A wired connection without a secret is not written at all.
    void noSecretWritesNothing()
    {
        ConnectionSettings settings;
        settings.setId(QStringLiteral("Wired"));
        settings.setEap(QStringLiteral("peap"));
        Logger logger(logPath());
        GConfWriter writer(&logger);
        QVERIFY(!writer.writeUserConnection(&settings));
        const QStringList log = logger.getLines();
        QVERIFY(log.contains("Configuration appeared to be 802.1X, but no password was found!?"));
        QVERIFY(log.contains("Unable to create the user's password (or PSK)."));
        QVERIFY(DesktopSession::dump(Connections).getEntries().isEmpty());
        // The uuid is set even though the write failed, so its presence does not tell a caller
        // that the connection exists.
        QVERIFY(!settings.getUuid().isEmpty());
        QVERIFY(!QFile::exists(writer.keytoolPath()));
    }

    // The next number is one past the highest connection in GConf.
    void numberFromDump_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("next");
        // The numbers are compared as numbers and gaps are not filled: 12 leads to 13, whereas by
        // text 3 would be the highest, and the first gap would give 1.
        QTest::newRow("0, 3, 12") << QList<int>{0, 3, 12} << "13";
        QTest::newRow("only 0") << QList<int>{0} << "1";
        QTest::newRow("none") << QList<int>{} << "0";
    }

    void numberFromDump()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QString, next);
        // For an empty list nothing is loaded, and the dump is of the folder as init() left it.
        if (!numbers.isEmpty())
            QVERIFY(DesktopSession::load(connectionEntries(numbers)));
        Logger logger(logPath());
        QCOMPARE(GConfWriter(&logger).getNextConnectionIdFromDump(), next);
    }

    // Without gconftool-2 the number comes from the user settings service:
    // one past the highest path number, counted from 1001.
    void numberFromUserSettings()
    {
        StandInCommands commands;
        // Prints nothing and fails with 1, which sends the writer to the settings service for the
        // number.
        commands.addPrinting(QStringLiteral("gconftool-2"), "", 1);
        Logger logger(logPath());
        GConfWriter writer(&logger);
        // Holds only while the user settings double has no saved connections, so a test that adds
        // some must not run before this one.
        QCOMPARE(writer.getNextConnectionIdFromDump(), QStringLiteral("1001"));
        QVERIFY(logger.getLines().contains("Failed to run gconftool-2, will attempt to use the older configuration "
                                           "id selection method."));

        // Connections 0 to 7, of which 4 and 7 stay.
        NmDouble::SettingsMap map;
        map["connection"] = {{"id", "Saved"}, {"type", "802-3-ethernet"}};
        QStringList paths;
        for (int i = 0; i < 8; ++i)
            paths << NmDouble::addSavedConnection(Service::UserSettings, map);
        QVERIFY(paths.last().endsWith("/7"));
        // Leaves a gap below 4 and another up to 7, so that the number of connections and the
        // highest path number differ.
        for (int i : {0, 1, 2, 3, 5, 6}) {
            const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
                NmDouble::serviceName(Service::UserSettings), paths[i],
                QStringLiteral("org.freedesktop.NetworkManagerSettings.Connection"), QStringLiteral("Delete")));
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        }
        // The highest path number, 7, decides: 1001 + 7 = 1008, although only two connections are
        // left.
        QCOMPARE(writer.getNextConnectionIdFromDump(), QStringLiteral("1008"));
        QVERIFY(logger.getLines().contains("There are 2 setting(s)."));
    }

    // The SSID's bytes as signed numbers, up to the first zero.
    void ssidBytes()
    {
        ConnectionSettings settings;
        // The length of 5 keeps the zero and the z after it in the array. The byte E9 is 233, or
        // 233 - 256 = -23 as a signed number, so the list should hold 97, 98 and -23, without the
        // z.
        settings.setSsid(QByteArray("ab\xE9\0z", 5));
        settings.setKeyMgmt(QStringLiteral("wpa-psk"));
        Logger logger(logPath());
        QString entries;
        GConfWriter(&logger).addWirelessEntries(settings, entries, QStringLiteral("0"));
        // Cut at the SSID's key, so that integers in entries before it do not add to the count.
        const QString list = entries.mid(entries.indexOf("0/802-11-wireless/ssid"));
        QCOMPARE(list.count("<int>"), 3);
        // Compares the tabs and line breaks too, which ties the test to the layout of the entries
        // as well as to the order of the bytes.
        QVERIFY(list.contains("<int>97</int>\n\t\t\t\t</value>\n\t\t\t\t<value>\n\t\t\t\t\t<int>98</int>"));
        QVERIFY(list.contains("<int>-23</int>"));
    }
};

int main(int argc, char **argv)
{
    // Decided before the application object is made: a child has to cut its environment first and
    // then makes its own, and a process may have only one.
    if (argc == 3 && qstrcmp(argv[1], RootWriterChild) == 0)
        return writeAsRoot(argv);
    if (argc == 3 && qstrcmp(argv[1], RootDumpChild) == 0)
        return dumpAsRoot(argv);
    QCoreApplication application(argc, argv);
    TestGConfWriter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gconfwriter.moc"
