// The support file made from the machine's real diagnostic commands (stand-ins
// only for iwlist and xdg-mime), against the NetworkManager double for the
// interface names: its sections in order, the session values of the moment
// the worker was made, no working file left behind, and no secret in it.
#include "core/Logger.h"
#include "core/config/ConfigSection.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/SettingIds.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/LinuxSSIDSetting.h"
#include "server/CreateTroubleTicket.h"
#include "support/NmDouble.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QAtomicInt>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray UserPassword = "Pass-of-Alice-77";
const QByteArray ChildPassword = "Child-Secret-42";
const QByteArray SecondPassword = "Second-Secret-43";
const QByteArray Dashes = QByteArray(30, '-') + '\n';
// The owner of the home in the tests that run as root for another user.
constexpr uid_t Nobody = 65534;

QByteArray section(const QByteArray &heading, const QByteArray &closing, const QByteArray &output)
{
    return " ------- " + heading + " Data ----- \n" + Dashes + output + "------- " + closing
        + " Data Ends -------------\n";
}

// The text between the heading line of a section and its closing line.
QByteArray sectionOutput(const QByteArray &file, const QByteArray &heading, const QByteArray &closing, int from = 0)
{
    const QByteArray start = " ------- " + heading + " Data ----- \n" + Dashes;
    const int begin = file.indexOf(start, from);
    const int end = file.indexOf("------- " + closing + " Data Ends -------------\n", begin);
    if (begin < 0 || end < 0)
        return "<missing>";
    return file.mid(begin + start.size(), end - begin - start.size());
}

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return process.readAllStandardOutput();
}

} // namespace

class TestCreateTroubleTicket : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_cwd;
    QTemporaryDir m_logs;
    QString m_previousDir;

    QString supportFile() const { return m_home.filePath(QStringLiteral("Brightharbour_Support.txt")); }

    static void fillSession(Configuration &config)
    {
        config.setUserName(QStringLiteral("alice"));
        config.setPassword(QString::fromLatin1(UserPassword));
        config.setComputerName(QStringLiteral("lab-pc"));
        config.setDevicePath(QStringLiteral("/org/freedesktop/NetworkManager/Devices/1"));
        config.setInterfaceType(QStringLiteral("2"));
        config.setNewConnectionPath(QStringLiteral("/org/freedesktop/NetworkManagerSettings/3"));
        config.setOsVersion(QStringLiteral("11.10"));
        config.setOsName(QStringLiteral("Ubuntu"));
        config.m_connectedWarning = QStringLiteral("not validated");
        config.m_validationSkipped = true;
        config.m_ipRetryCount = 2;
        config.setUsesPsk(false);
        config.setUpdateCredentialsOnly(true);
        config.setShowHiddenNetworks(true);
        config.setSsid(QStringLiteral("Campus Secure"));
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toLocal8Bit());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_cwd.path()));
        NmDouble::addEthernetDevice(QStringLiteral("wired"), QStringLiteral("eth7"), 8);
        NmDouble::addWifiDevice(QStringLiteral("wifi"), QStringLiteral("wlan7"), 3);
    }

    void cleanupTestCase() { QDir::setCurrent(m_previousDir); }

    void init()
    {
        QFile::remove(supportFile());
        QFile config(QStringLiteral("network_config.xml"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<network_config marker=\"current-directory\"/>\n");
    }

    void fromRealCommands()
    {
        StandInCommands commands;
        commands.addPrinting(QStringLiteral("iwlist"), "wlan7     Scan completed :\n");
        commands.addPrinting(QStringLiteral("xdg-mime"), "firefox-esr.desktop\n");
        // Processes whose command lines carry a password: one the log knows, one it does not.
        QProcess knownChild;
        knownChild.start(QStringLiteral("sh"), {"-c", "sleep 30", "bh-known", "--secret", UserPassword});
        QProcess otherChild;
        otherChild.start(QStringLiteral("sh"), {"-c", "sleep 30", "bh-other", "-password", ChildPassword});
        QProcess twiceChild;
        twiceChild.start(QStringLiteral("sh"), {"-c", "sleep 30", "bh-twice", "-password", "-password", SecondPassword});
        QVERIFY(knownChild.waitForStarted() && otherChild.waitForStarted() && twiceChild.waitForStarted());

        Logger logger(m_logs.filePath(QStringLiteral("support.log")));
        Configuration config(&logger);
        fillSession(config);
        logger.addMask(QString::fromLatin1(UserPassword), QStringLiteral("[User Password]"));
        logger.log(QStringLiteral("The user typed ") + QString::fromLatin1(UserPassword));

        CreateTroubleTicket worker(&config, nullptr, &logger);
        // The worker dumps the values of the moment it was made.
        config.setUserName(QStringLiteral("changed-later"));
        worker.start();
        QVERIFY(worker.wait(60000));
        for (QProcess *child : {&knownChild, &otherChild, &twiceChild}) {
            child->kill();
            child->waitForFinished();
        }

        const QByteArray file = readFile(supportFile());
        QVERIFY(!file.isEmpty());
        QVERIFY2(!file.contains(UserPassword), "the user's password is in the support file");
        QVERIFY2(!file.contains(ChildPassword), "a -password value is in the support file");
        QVERIFY2(!file.contains(SecondPassword), "the value of a second -password is in the support file");

        QVERIFY(file.startsWith(" ------ Log file data ---------- \n---------------------------------\n"));
        QVERIFY(file.contains("\nThe user typed [User Password]\n------- Log file data ends ------------\n\n\n"));
        const QByteArray dump = " ----- Config Class Data ----- \n-------------------------------\n"
                                "  Wired Interface Names :\neth7\n\n\n"
                                "  Wireless Interface Names :\nwlan7\n\n\n"
                                "Computer Name : lab-pc\n"
                                "Interface in use path : /org/freedesktop/NetworkManager/Devices/1\n"
                                "Interface type : 2\n"
                                "Username : alice\n"
                                "Connection object path : /org/freedesktop/NetworkManagerSettings/3\n"
                                "OS Version : 11.10\n"
                                "OS Name : Ubuntu\n"
                                "Warning String : not validated\n"
                                "Show warning : true\n"
                                "DHCP attempts : 2\n"
                                "Doing PSK : false\n"
                                "Updating Creds : true\n"
                                "Showing Hidden Networks : true\n"
                                "SSID : Campus Secure\n"
                                "Hostname : lab-pc\n"
                                "------- Config Class Data Ends ---------\n\n\n";
        QVERIFY2(file.contains("------- Log file data ends ------------\n\n\n" + dump), file.left(4000).constData());

        // The command sections in their order, then the configuration file.
        const QList<QByteArray> headings = {"Interface", "Netstat", "Netstat", "Dmesg", "iwlist scan",
                                            "ps",        "uname",   "Browser"};
        int at = file.indexOf(dump);
        for (const QByteArray &heading : headings) {
            const int next = file.indexOf(" ------- " + heading + " Data ----- \n", at + 1);
            QVERIFY2(next > at, heading.constData());
            at = next;
        }
        QVERIFY(file.endsWith("------- Browser Data Ends -------------\n"
                              "<network_config marker=\"current-directory\"/>\n"));

        QCOMPARE(sectionOutput(file, "uname", "uname"), run(QStringLiteral("uname"), {"-a"}));
        QVERIFY(sectionOutput(file, "Interface", "Interface").contains("lo"));
        QVERIFY(file.contains(section("iwlist scan", "iwlist", "wlan7     Scan completed :\n")));
        QCOMPARE(sectionOutput(file, "Browser", "Browser"),
                 "firefox-esr.desktop\n" + run(QStringLiteral("which"), {"firefox"}));
        // dmesg may be refused to this user: then its section is empty.
        QVERIFY(sectionOutput(file, "Dmesg", "Dmesg") != "<missing>");

        const QByteArray ps = sectionOutput(file, "ps", "ps");
        QVERIFY2(ps.contains("sh -c sleep 30 bh-known --secret [User Password]"), ps.constData());
        QVERIFY2(ps.contains("sh -c sleep 30 bh-other -password [User Password]"), ps.constData());

        QCOMPARE(QDir(m_cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"network_config.xml"});
        QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Brightharbour_Support.txt"});
    }

    // The support file's snapshot is taken on the GUI thread while the
    // settings worker may still be storing what it found: the snapshot can be
    // taken meanwhile, and every SSID it takes is one the worker stored. It
    // does not show that the stores take the lock: with the lock left out it
    // passes all the same, and ThreadSanitizer cannot see the race either, as
    // the string's assignment runs inside Qt, which is not built with it.
    void snapshotTakesStoredValuesDuringChecks()
    {
        Logger logger(m_logs.filePath(QStringLiteral("race.log")));
        Configuration config(&logger);
        config.setOsVersion(QStringLiteral("10.10"));
        config.setOsName(QStringLiteral("Ubuntu"));
        const QStringList ssids = {QStringLiteral("Campus Residence Halls North Wing"),
                                   QStringLiteral("Library Reading Rooms And Study Carrels")};

        QAtomicInt checks;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            ConnectionSettings record;
            for (int i = 0; i < 400; ++i) {
                ConfigSetting setting;
                setting.setAdditionalValue(ssids.at(i % 2));
                LinuxSSIDSetting(&setting, &logger, nullptr, &config, &record, 0).check();
                checks.fetchAndAddOrdered(1);
            }
        }));
        worker->start();
        int snapshots = 0;
        QStringList torn;
        while (!worker->isFinished()) {
            const QString ssid = config.snapshot().ssid;
            if (!ssid.isEmpty() && !ssids.contains(ssid))
                torn.append(ssid);
            ++snapshots;
        }
        QVERIFY(worker->wait());
        QVERIFY2(torn.isEmpty(), qPrintable(torn.join(QLatin1Char('|'))));
        QCOMPARE(checks.loadAcquire(), 400);
        QVERIFY(snapshots > 0);
        QVERIFY(ssids.contains(config.snapshot().ssid));
    }

    // Commands that cannot be started leave their sections empty; without a
    // configuration file in the current directory the file ends after them.
    void withoutCommandsOrConfiguration()
    {
        QFile::remove(QStringLiteral("network_config.xml"));
        QFile old(supportFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older support file\n");
        old.close();
        StandInCommands commands;
        commands.hideSystemCommands();

        Logger logger(m_logs.filePath(QStringLiteral("support2.log")));
        Configuration config(&logger);
        CreateTroubleTicket worker(&config, nullptr, &logger);
        worker.start();
        QVERIFY(worker.wait(60000));

        const QByteArray file = readFile(supportFile());
        QVERIFY(!file.contains("an older support file"));
        QVERIFY(file.endsWith(section("Interface", "Interface", "") + section("Netstat", "Netstat", "")
                              + section("Netstat", "Netstat", "") + section("Dmesg", "Dmesg", "")
                              + section("iwlist scan", "iwlist", "") + section("ps", "ps", "")
                              + section("uname", "uname", "") + section("Browser", "Browser", "")));
    }

    // Run as root with the user's home, a link at the support file's name is
    // replaced, not written through; the file is its owner's alone, and its
    // copy of the configuration keeps no pre-shared key and no preset password.
    void privateFileWithMaskedConfiguration()
    {
        const QByteArray config =
            "<?xml version=\"1.0\"?>\n<network_config><network_item><name>Campus</name>\n"
            "  <default_password>1F2E3D4C</default_password><profiles><profile><sections><section id=\"1\">\n"
            "    <setting id=\"40019\"><required_value>1</required_value>"
            "<additional_value>psk &amp; &lt;more&gt;</additional_value></setting>\n"
            "    <setting id=\"40015\"><additional_value>anonymous</additional_value></setting>\n"
            "    <setting id=\"40019\"><additional_value><![CDATA[second psk]]></additional_value></setting>\n"
            "  </section></sections></profile></profiles></network_item>\n"
            "<checksum>0123abcd</checksum></network_config>\n";
        QVERIFY(writeFile(QStringLiteral("network_config.xml"), config));
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("root-only"));
        QVERIFY(writeFile(victim, "root's own\n"));
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(victim, supportFile()));
        StandInCommands commands;
        commands.hideSystemCommands();

        Logger logger(m_logs.filePath(QStringLiteral("support3.log")));
        Configuration session(&logger);
        CreateTroubleTicket worker(&session, nullptr, &logger);
        worker.start();
        QVERIFY(worker.wait(60000));

        QVERIFY(worker.written());
        QCOMPARE(readFile(victim), QByteArray("root's own\n"));
        QVERIFY(!QFileInfo(supportFile()).isSymLink());
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(supportFile()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        const QByteArray masked = QByteArray(config)
                                      .replace("<?xml version=\"1.0\"?>",
                                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                                      .replace("1F2E3D4C", "[Password Removed]")
                                      .replace("psk &amp; &lt;more&gt;", "[Password Removed]")
                                      .replace("<![CDATA[second psk]]>", "[Password Removed]");
        QVERIFY(readFile(supportFile()).endsWith("------- Browser Data Ends -------------\n" + masked));
        QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Brightharbour_Support.txt"});
    }

    // Made as root in the home of another user, the support file is that
    // user's to read and send, whatever lay at its name before, and nobody
    // else's to read.
    void belongsToTheHomesOwner_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing") << "";
        QTest::newRow("root's file of an earlier run") << "roots";
        QTest::newRow("a link to root's file") << "link";
        QTest::newRow("a hard link to root's file") << "hard link";
    }

    void belongsToTheHomesOwner()
    {
        QFETCH(QString, before);
        if (::geteuid() != 0)
            QSKIP("Needs root, as the wizard run for another user's home.");
        const QByteArray home = QFile::encodeName(m_home.path());
        const QByteArray file = QFile::encodeName(supportFile());
        QTemporaryDir elsewhere;
        const QByteArray victim = QFile::encodeName(elsewhere.filePath(QStringLiteral("root-only")));
        QVERIFY(writeFile(QString::fromLocal8Bit(victim), "root's own\n"));
        if (before == QLatin1String("roots"))
            QVERIFY(writeFile(supportFile(), "an older support file\n"));
        if (before == QLatin1String("link"))
            QCOMPARE(::symlink(victim.constData(), file.constData()), 0);
        if (before == QLatin1String("hard link"))
            QCOMPARE(::link(victim.constData(), file.constData()), 0);
        QCOMPARE(::chown(home.constData(), Nobody, Nobody), 0);
        const auto rootsAgain = qScopeGuard([&] { ::chown(home.constData(), 0, 0); });
        StandInCommands commands;
        commands.hideSystemCommands();
        Logger logger(m_logs.filePath(QStringLiteral("owner.log")));
        logger.log(QStringLiteral("a line of the run"));
        Configuration session(&logger);
        CreateTroubleTicket worker(&session, nullptr, &logger);
        worker.start();
        QVERIFY(worker.wait(60000));

        QVERIFY(worker.written());
        struct stat status;
        QCOMPARE(::lstat(file.constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_uid, Nobody);
        QCOMPARE(status.st_gid, gid_t(Nobody));
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        QCOMPARE(readFile(QString::fromLocal8Bit(victim)), QByteArray("root's own\n"));
        QCOMPARE(::stat(victim.constData(), &status), 0);
        QCOMPARE(status.st_uid, uid_t(0));

        // The stand-ins hid the system's commands from the path.
        QProcess user;
        user.start(QStringLiteral("/usr/bin/setpriv"),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/cat", supportFile()});
        QVERIFY(user.waitForFinished(10000));
        QCOMPARE(user.exitCode(), 0);
        QVERIFY(user.readAllStandardOutput().contains("\na line of the run\n"));
    }

    // A password that holds another registered secret leaves no part of
    // itself in the file: not in the log's lines, not in the session's dump.
    void nestedSecretsLeaveNoTail()
    {
        StandInCommands commands;
        commands.hideSystemCommands();
        Logger logger(m_logs.filePath(QStringLiteral("nested.log")));
        logger.addMask(QStringLiteral("Alice"), QStringLiteral("[Password Removed]"));
        logger.addMask(QStringLiteral("Alice-Tail-9"), QStringLiteral("[User Password]"));
        logger.log(QStringLiteral("The user typed Alice-Tail-9"));
        Configuration session(&logger);
        session.setUserName(QStringLiteral("Alice-Tail-9"));
        CreateTroubleTicket worker(&session, nullptr, &logger);
        worker.start();
        QVERIFY(worker.wait(60000));

        const QByteArray file = readFile(supportFile());
        QVERIFY(file.contains("\nThe user typed [User Password]\n"));
        QVERIFY(file.contains("\nUsername : [User Password]\n"));
        QVERIFY2(!file.contains("Tail-9"), file.constData());
    }

    // A configuration that cannot be read to its end is left out: its
    // secrets could not all be found.
    void unreadableConfigurationLeftOut()
    {
        QCOMPARE(CreateTroubleTicket::maskedConfiguration("<network_config><default_password>AB</default_password>"
                                                          "<default_password>CD"),
                 QByteArray());
    }

    // The copy is written from what the reader reads: each element text,
    // attribute value, comment, processing instruction and document type
    // literal that holds a secret is replaced whole, however either is
    // spelled. "@" is the label.
    void maskedCopy_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("copy");

        const auto psk = [](const QByteArray &value) {
            return "<setting id=\"40019\"><additional_value>" + value + "</additional_value></setting>";
        };
        const QByteArray masked = psk("@");
        QTest::newRow("nothing secret, as the reader reads it")
            << QByteArray("<?xml version='1.0'?>\n<!DOCTYPE c [<!ENTITY e \"entity\">]>\n<c a='&#x41;'>\n"
                          "  <t>&e; &amp; <![CDATA[<x>]]></t><!-- note --><?pi data?>\n</c>\n")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE c>\n<c a=\"A\">\n"
                          "  <t>entity &amp; <![CDATA[<x>]]></t><!-- note --><?pi data?>\n</c>\n");
        QTest::newRow("in a script's command line")
            << "<c>" + psk("Key-01") + "<post_transition_script>nmcli --psk Key-01 up</post_transition_script></c>"
            << "<c>" + masked + "<post_transition_script>@</post_transition_script></c>\n";
        QTest::newRow("in a comment, a processing instruction and attribute values")
            << "<c><!-- the key: Key-02 -->" + psk("Key-02")
                   + "<?note key=Key-02?><x a=\"[Key-02]\" xmlns:n=\"urn:Key-02\"/></c>"
            << "<c><!--@-->" + masked + "<?note @?><x xmlns:n=\"@\" a=\"@\"/></c>\n";
        QTest::newRow("in the document type's literals")
            << "<!DOCTYPE c SYSTEM \"file:///Key-03.dtd\"><c>" + psk("Key-03") + "</c>"
            << "<!DOCTYPE c SYSTEM \"@\">\n<c>" + masked + "</c>\n";
        QTest::newRow("in a public identifier")
            << "<!DOCTYPE c PUBLIC \"-//Key-04//EN\" 'x.dtd'><c>" + psk("Key-04") + "</c>"
            << "<!DOCTYPE c PUBLIC \"@\" \"x.dtd\">\n<c>" + masked + "</c>\n";
        QTest::newRow("additional value wrapped in the setting")
            << QByteArray("<c><setting id=\"40019\"><x><additional_value>Key-05</additional_value></x></setting>"
                          "<t>Key-05</t></c>")
            << QByteArray("<c><setting id=\"40019\"><x><additional_value>@</additional_value></x></setting>"
                          "<t>@</t></c>\n");
        QTest::newRow("secret by character references, copies plain")
            << "<c>" + psk("&#112;ass-&#x36;") + "<t>run pass-6</t><!-- pass-6 --></c>"
            << "<c>" + masked + "<t>@</t><!--@--></c>\n";
        QTest::newRow("secret plain, copies by references")
            << "<c>" + psk("pass-7") + "<t>run &#112;ass-7</t><u a=\"&#x70;ass-7\"/><!-- &#112;ass-&#55; --></c>"
            << "<c>" + masked + "<t>@</t><u a=\"@\"/><!--@--></c>\n";
        QTest::newRow("secret and copy through internal entities")
            << "<!DOCTYPE c [<!ENTITY a \"Key-\"><!ENTITY b \"&a;08\">]><c>" + psk("&b;") + "<t>see &a;08</t></c>"
            << "<!DOCTYPE c>\n<c>" + masked + "<t>@</t></c>\n";
        QTest::newRow("secret escaped, copies as values")
            << "<c><n>a&amp;b</n><m><![CDATA[a&b]]></m><o v=\"a&#38;b\"/><!-- a&amp;b -->" + psk("a&amp;b") + "</c>"
            << "<c><n>@</n><m>@</m><o v=\"@\"/><!--@-->" + masked + "</c>\n";
        QTest::newRow("copy split by CDATA and references")
            << "<c>" + psk("Key-09") + "<t>K<![CDATA[ey]]>&#45;09</t></c>"
            << "<c>" + masked + "<t>@</t></c>\n";
        // The reader takes the text since the last start tag as one value.
        QTest::newRow("copy spread over a comment, an instruction and an end tag")
            << "<c>" + psk("Key-20") + "<t>run Key-<!-- -->2<?x?>0</t><u><b>Key</b>-20 more</u></c>"
            << "<c>" + masked + "<t>@<!-- -->@<?x?>@</t><u><b>@</b>@</u></c>\n";
        QTest::newRow("secrets holding one another leave no tail")
            << "<c><default_password>Key-10</default_password>" + psk("Key-10-longer")
                   + "<t>Key-10-longer tail</t><u>head Key-10</u></c>"
            << "<c><default_password>@</default_password>" + masked + "<t>@</t><u>@</u></c>\n";
        QTest::newRow("preset password with markup in it, another after it")
            << QByteArray("<c><default_password>Key<b/>-11</default_password><t>Key-11</t><u>-11</u>"
                          "<default_password>Other<i/>-11</default_password></c>")
            << QByteArray("<c><default_password>@</default_password><t>@</t><u>@</u>"
                          "<default_password>@</default_password></c>\n");
        QTest::newRow("secret that the copy's escaping would spell")
            << "<c>" + psk("Key&amp;amp;12") + "<t>Key&amp;12</t></c>" << "<c>" + masked + "<t>@</t></c>\n";
        // A short secret takes only a value equal to it, not its letters elsewhere.
        QTest::newRow("one letter")
            << QByteArray("<c a=\"a\" b=\"ab\"><default_password>a</default_password><n>Campus a</n>"
                          "<t> a </t><!-- a --><u>b</u></c>")
            << QByteArray("<c a=\"@\" b=\"ab\"><default_password>@</default_password><n>Campus a</n>"
                          "<t>@</t><!--@--><u>b</u></c>\n");
        QTest::newRow("two letters")
            << "<c><t>ab</t><u>abc</u>" + psk("ab") + "</c>" << "<c><t>@</t><u>abc</u>" + masked + "</c>\n";
        QTest::newRow("three letters, inside a longer secret")
            << "<c><default_password>abc</default_password><t>xabcx</t><u> abc </u><v>abcd</v>" + psk("xabcx")
                   + "</c>"
            << "<c><default_password>@</default_password><t>@</t><u>@</u><v>abcd</v>" + masked + "</c>\n";
        QTest::newRow("four letters")
            << "<c><t>xabcdx</t>" + psk("abcd") + "</c>" << "<c><t>@</t>" + masked + "</c>\n";
        // What the reader takes as a secret however the document type gives it.
        QTest::newRow("setting id from a default of the document type")
            << QByteArray("<!DOCTYPE c [<!ATTLIST setting id CDATA \"40019\">]>"
                          "<c><setting><additional_value>Key-12</additional_value></setting></c>")
            << QByteArray("<!DOCTYPE c>\n<c><setting><additional_value>@</additional_value></setting></c>\n");
        QTest::newRow("additional value from an entity's markup")
            << QByteArray("<!DOCTYPE c [<!ENTITY v \"<additional_value>Key-13</additional_value>\">]>"
                          "<c><setting id=\"40019\">&v;</setting></c>")
            << "<!DOCTYPE c>\n<c>" + masked + "</c>\n";
        QTest::newRow("empty values stay empty")
            << "<c><default_password/>" + psk("") + "</c>"
            << QByteArray("<c><default_password/><setting id=\"40019\"><additional_value/></setting></c>\n");
        // Read in the file's encoding, copied as UTF-8.
        QTest::newRow("byte-order mark")
            << "\xEF\xBB\xBF<c>" + psk("Key-14") + "<t>Key-14</t></c>" << "<c>" + masked + "<t>@</t></c>\n";
        QTest::newRow("Latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c><default_password>K\xE9y-15"
                          "</default_password><t>K\xE9y-15</t><u>\xE9</u></c>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<c><default_password>@</default_password>"
                          "<t>@</t><u>\xC3\xA9</u></c>\n");
        const QString utf16 = QStringLiteral("\uFEFF<c><default_password>Key-16</default_password><t>Key-16</t></c>");
        QTest::newRow("UTF-16")
            << QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)
            << QByteArray("<c><default_password>@</default_password><t>@</t></c>\n");
    }

    void maskedCopy()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, copy);
        QCOMPARE(CreateTroubleTicket::maskedConfiguration(config), QByteArray(copy).replace("@", "[Password Removed]"));
    }

    // The value after each "-password" on a command line is masked, and
    // nothing else: not the next line, not the argument after an empty value.
    void passwordArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        const QString m = QStringLiteral("[User Password]");
        QTest::newRow("one") << "bh -password abc -username u" << "bh -password " + m + " -username u";
        QTest::newRow("two") << "bh -password a -password b" << "bh -password " + m + " -password " + m;
        QTest::newRow("value that is itself -password")
            << "bh -password -password abc x" << "bh -password " + m + " " + m + " x";
        QTest::newRow("at the end of a line") << "bh -password\nroot 1 sh" << "bh -password\nroot 1 sh";
        QTest::newRow("blanked value") << "bh -password  -username u\n" << "bh -password  -username u\n";
        QTest::newRow("not the option") << "bh --password a -passwordx b x-password c"
                                        << "bh --password a -passwordx b x-password c";
    }

    void passwordArguments()
    {
        QFETCH(QString, text);
        QTEST(CreateTroubleTicket::maskPasswordArguments(text), "masked");
    }

    // The pre-shared key's setting is found by the number the settings worker
    // reads from its id, however the id is written; other settings keep
    // their values.
    void pskFoundByItsNumber_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("masked");
        QTest::newRow("plain") << "40019" << true;
        QTest::newRow("leading zero") << "040019" << true;
        QTest::newRow("plus sign") << "+40019" << true;
        QTest::newRow("spaces around") << " 40019 " << true;
        QTest::newRow("other setting") << "40015" << false;
        QTest::newRow("not a number") << "40019a" << false;
    }
    void pskFoundByItsNumber()
    {
        QFETCH(QString, id);
        QFETCH(bool, masked);
        const QByteArray copy = CreateTroubleTicket::maskedConfiguration(
            "<c><setting id='" + id.toUtf8() + "'><additional_value >psk</additional_value ></setting></c>");
        QCOMPARE(copy, "<c><setting id=\"" + id.toUtf8() + "\"><additional_value>"
                           + (masked ? "[Password Removed]" : "psk") + "</additional_value></setting></c>\n");
        ConfigSection section;
        ConfigSetting setting;
        setting.setId(id);
        section.addSetting(setting);
        QCOMPARE(section.getSettingById(SettingId::PreSharedKey).getId() == id, masked);
    }

    // A support file that cannot be put in place is reported as not written.
    void notWrittenIsReported()
    {
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Brightharbour_Support.txt")));
        StandInCommands commands;
        commands.hideSystemCommands();
        Logger logger(m_logs.filePath(QStringLiteral("support4.log")));
        Configuration session(&logger);
        CreateTroubleTicket worker(&session, nullptr, &logger);
        worker.start();
        QVERIFY(worker.wait(60000));
        QDir(m_home.path()).rmdir(QStringLiteral("Brightharbour_Support.txt"));

        QVERIFY(!worker.written());
        QVERIFY(logger.getLines().contains("Unable to write the support file '" + supportFile() + "'."));
        QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCreateTroubleTicket)
#include "tst_createtroubleticket.moc"
