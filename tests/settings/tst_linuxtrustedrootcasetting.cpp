// The trusted root CA setting with the real openssl command, on certificates
// made by the test: the files it writes under ~/.certificates (HOME points at a
// temporary directory), the file the connection is told to trust, and what
// happens when openssl is missing or a directory stands where a file must go.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/LinuxTrustedRootCASetting.h"
#include "support/TemporaryHome.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

// One run of the settings worker: the session state with one chosen network,
// the shared connection record and a log to look at.
struct Run
{
    // The logger writes into logDir, and the parser and configuration take the logger, so the
    // members must stay declared in this order. A networkIndex of -1 stands for no network chosen.
    explicit Run(const QString &networkName, int networkIndex = 0)
        : logger(logDir.filePath(QStringLiteral("test.log"))), parser(&logger), configuration(&logger)
    {
        NetworkItem item(&logger);
        item.setName(networkName);
        parser.addNetworkItem(item);
        configuration.setNetworkIndex(networkIndex);
    }

    // Builds the setting for one record and runs the worker's protocol on it;
    // returns the outcome of the last check.
    bool apply(const QByteArray &pem, const QString &fingerprint)
    {
        // The record and the setting are new for each call, while the connection and configuration
        // belong to the Run. A second apply() therefore meets the fingerprints and the count the
        // first one left, which is how the tests reach the case of several CAs.
        ConfigSetting record;
        record.setUnenforcedValue(QString::fromLatin1(pem));
        record.setAdditionalValue(fingerprint);
        LinuxTrustedRootCASetting setting(&record, &logger, &parser, &configuration, &connection);
        // A check that passes at once ends the run without fix(), and one that cannot be fixed
        // ends it as a failure. After fix() the second check alone decides the outcome.
        if (setting.check())
            return true;
        if (!setting.canFix())
            return false;
        setting.fix();
        return setting.check();
    }

    // Compares whole lines, so an expected text has to match a log line exactly.
    bool logged(const QString &line) { return logger.getLines().contains(line); }

    // Declared first and so destroyed last: the logger is gone before the directory that holds its
    // file is removed.
    QTemporaryDir logDir;
    Logger logger;
    XMLConfigParser parser;
    Configuration configuration;
    ConnectionSettings connection;
};

} // namespace

// Each test gets a fresh home from init() and starts a Run in it. The certificates are made once
// and shared, because the tests read them and do not change them.
class TestLinuxTrustedRootCASetting : public QObject
{
    Q_OBJECT

private:
    // Kept apart from the home directory, which is replaced for every test and in some of them
    // listed file by file.
    QTemporaryDir m_certificates;
    QByteArray m_pem[2];
    QByteArray m_der[2];
    std::unique_ptr<TemporaryHome> m_home;
    // The PATH from before the tests, since one of them hides openssl by changing it.
    QByteArray m_savedPath;

    QString home() const { return m_home->path(); }
    QString certificateDir() const { return home() + QStringLiteral("/.certificates"); }

private slots:
    // Two self-signed CAs and their DER forms, made once with openssl itself.
    void initTestCase()
    {
        QVERIFY(m_certificates.isValid());
        for (int i = 0; i < 2; ++i) {
            const QString pem = m_certificates.filePath(QStringLiteral("ca%1.pem").arg(i));
            const QString der = m_certificates.filePath(QStringLiteral("ca%1.der").arg(i));
            // The key is left unencrypted, so openssl does not stop to ask for a passphrase. The
            // two subjects differ, which gives two certificates that can be told apart in a joined
            // file.
            QVERIFY(TestCa::runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes", "-keyout", m_certificates.filePath(QStringLiteral("key%1").arg(i)),
                                        "-out", pem, "-subj", QStringLiteral("/CN=Test Root %1").arg(i), "-days", "2"}));
            QVERIFY(TestCa::runOpenssl({"x509", "-in", pem, "-outform", "DER", "-out", der}));
            // The trailing newline is cut off, so the tests can demand that the written file has
            // exactly one newline after each certificate.
            m_pem[i] = readFile(pem).trimmed();
            m_der[i] = readFile(der);
            QVERIFY(!m_der[i].isEmpty());
        }
        m_savedPath = qgetenv("PATH");
    }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        // Stray files with relative names then land in the temporary home, where
        // networkNameGivesTheFileNames() would see them in its listing.
        QVERIFY(QDir::setCurrent(m_home->path()));
    }

    void cleanup()
    {
        qputenv("PATH", m_savedPath);
        // Leaves the home before m_home deletes it, so the process is not left standing in a
        // removed directory.
        QDir::setCurrent(QDir::tempPath());
        m_home.reset();
    }

    void oneCaIsTrustedInDerForm()
    {
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));

        const QString pem = certificateDir() + QStringLiteral("/Campus-CA.pem");
        const QString der = certificateDir() + QStringLiteral("/Campus-CA.der");
        // Both files are written though the DER one is trusted: the PEM file stays as the place
        // where a second CA can be appended.
        QCOMPARE(readFile(pem), m_pem[0] + '\n');
        QCOMPARE(readFile(der), m_der[0]);
        QCOMPARE(run.connection.getCaCert(), der);
        QCOMPARE(run.connection.m_installedCaCount, 1);
        QVERIFY(run.connection.hasInstalledCaFingerprint(QStringLiteral("AA:01")));
        // The logged command shows the paths in quotes for the reader; the
        // networkNameGivesTheFileNames() test checks that no shell acts on them.
        QVERIFY(run.logged(QStringLiteral("openssl x509 -inform PEM -in \"%1\" -outform DER -out \"%2\"")
                               .arg(pem, der)));
        // A directory made by the setting must not be readable by others. One that was there
        // before keeps its mode, see existingDirectoryKeepsItsMode().
        QCOMPARE(QFileInfo(certificateDir()).permissions() & QFile::ReadOther, QFile::Permissions());
    }

    void twoCasAreTrustedInPemForm()
    {
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));
        QVERIFY(run.apply(m_pem[1], QStringLiteral("BB:02")));

        const QString pem = certificateDir() + QStringLiteral("/Campus-CA.pem");
        // The second certificate is appended after the first, in the order of the apply() calls.
        QCOMPARE(readFile(pem), m_pem[0] + '\n' + m_pem[1] + '\n');
        // The DER file still holds just the first CA, so with two installed the connection has to
        // move to the PEM file, which holds both.
        QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.der")), m_der[0]);
        QCOMPARE(run.connection.getCaCert(), pem);
        QCOMPARE(run.connection.m_installedCaCount, 2);
        QVERIFY(run.logged(QStringLiteral("Multiple root CAs.  Using PEM format.")));
    }

    void sameFingerprintIsInstalledOnce()
    {
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));
        // The certificate differs but the fingerprint is the same. The fingerprint decides, so
        // nothing is appended, the count stays at 1 and the DER file stays trusted.
        QVERIFY(run.apply(m_pem[1], QStringLiteral("AA:01")));

        QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.pem")), m_pem[0] + '\n');
        QCOMPARE(run.connection.getCaCert(), certificateDir() + QStringLiteral("/Campus-CA.der"));
        QCOMPARE(run.connection.m_installedCaCount, 1);
        QVERIFY(run.logged(QStringLiteral("Certificate with fingerprint 'AA:01' is already installed.  Moving on...")));
    }

    void withoutOpensslThePemFileIsTrusted()
    {
        QTemporaryDir emptyBin;
        // An empty directory as the whole search path makes openssl impossible to find. The change
        // lasts until cleanup() puts the saved PATH back.
        qputenv("PATH", emptyBin.path().toLocal8Bit());
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));

        QCOMPARE(run.connection.getCaCert(), certificateDir() + QStringLiteral("/Campus-CA.pem"));
        // A failed conversion must not leave a DER file behind, and the apply() above still
        // succeeds with the PEM file.
        QVERIFY(!QFile::exists(certificateDir() + QStringLiteral("/Campus-CA.der")));
        QVERIFY(run.logged(
            QStringLiteral("Unable to convert the certificate to DER format.  Will attempt to use PEM format.")));
    }

    // The network name from the configuration picks the file names. Whatever it
    // holds, both files stay inside ~/.certificates and openssl gets the paths
    // untouched by any shell.
    void networkNameGivesTheFileNames_data()
    {
        QTest::addColumn<QString>("networkName");
        QTest::addColumn<int>("networkIndex");
        QTest::addColumn<QString>("stem");

        QTest::newRow("plain") << "Campus" << 0 << "Campus";
        // The dollar sign and the parentheses are dropped while the space stays: "Net$work (5G)"
        // becomes "Network 5G".
        QTest::newRow("special characters stripped") << "Net$work (5G)" << 0 << "Network 5G";
        QTest::newRow("no name") << "" << 0 << "connectionCertificate";
        // The item has a name, but index -1 selects no item, so the fallback stem is used as it is
        // for an empty name.
        QTest::newRow("no network chosen") << "Campus" << -1 << "connectionCertificate";
        // The slashes go and the dots stay: "../../x" becomes "....x", which is one ordinary file
        // name and no longer a path.
        QTest::newRow("parent directories") << "../../x" << 0 << "....x";
        QTest::newRow("absolute path") << "/etc/ssl/evil" << 0 << "etcsslevil";
        // A name of just two dots gives the fallback stem too, but without the warning that an
        // empty name causes.
        QTest::newRow("dot-dot") << ".." << 0 << "connectionCertificate";
        // The backticks are kept in the file name. If a shell saw the path, it would run the
        // command and leave a file called pwned.
        QTest::newRow("shell command") << "a`touch pwned`b" << 0 << "a`touch pwned`b";
        QTest::newRow("quote") << "it's" << 0 << "it's";
    }

    void networkNameGivesTheFileNames()
    {
        QFETCH(QString, networkName);
        QFETCH(int, networkIndex);
        QFETCH(QString, stem);

        // HOME lies two levels down, so a name that climbed out would still end inside the
        // temporary home: "../../x" from a/b/.certificates would lead to a/x, which the listing
        // below would show.
        const QString base = home() + QStringLiteral("/a/b");
        QVERIFY(QDir().mkpath(base));
        qputenv("HOME", base.toLocal8Bit());
        Run run(networkName, networkIndex);
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));

        const QString der = base + QStringLiteral("/.certificates/") + stem + QStringLiteral("-CA.der");
        QCOMPARE(readFile(der), m_der[0]);
        QCOMPARE(run.connection.getCaCert(), der);
        // Lists the whole temporary home, so a file outside .certificates or a stray pwned would
        // fail the comparison as surely as a missing file.
        QCOMPARE(filesBelow(home()),
                 QStringList({"a/b/.certificates/" + stem + "-CA.der", "a/b/.certificates/" + stem + "-CA.pem"}));
        const QString warning = QStringLiteral("WARNING : Unable to determine the connection name at this point in "
                                               "the program.  The new certificate may overwrite an older one!!!");
        // The warning belongs to the two rows where no name is available, and must be absent from
        // the others.
        QCOMPARE(run.logged(warning), networkName.isEmpty() || networkIndex < 0);
    }

    // The home directory is used as it is, however long, and whatever
    // characters it holds.
    void homeDirectoryIsUsedAsItIs_data()
    {
        QTest::addColumn<QString>("subdirectory");
        // Six parts of 200 characters and five slashes make 1205 characters, while each part stays
        // below the usual limit of 255 for one file name.
        QTest::newRow("longer than 1024 characters") << QStringList(6, QString(200, QLatin1Char('d'))).join('/');
        QTest::newRow("domain account") << QStringLiteral("jdoe@corp.example");
    }

    void homeDirectoryIsUsedAsItIs()
    {
        QFETCH(QString, subdirectory);
        const QString base = home() + QLatin1Char('/') + subdirectory;
        QVERIFY(QDir().mkpath(base));
        qputenv("HOME", QFile::encodeName(base));
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));

        const QString der = base + QStringLiteral("/.certificates/Campus-CA.der");
        QCOMPARE(readFile(der), m_der[0]);
        QCOMPARE(run.connection.getCaCert(), der);
    }

    // Failures are forced with what stands in the way, not with permissions
    // (the tests may run as root).
    void failures_data()
    {
        // The done column is the expected result of apply(), and caCert is a file name inside
        // ~/.certificates, empty where nothing may be trusted. Two of the obstacles still end in
        // success.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("installedBefore");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("caCert");
        QTest::addColumn<QString>("logLine");

        QTest::newRow("no PEM text") << "no-pem" << 0 << false << ""
                                     << "No certificate data was provided in the configuration!?";
        QTest::newRow("HOME not set") << "no-home" << 0 << false << "" << "Unable to get users home directory!";
        QTest::newRow("HOME is a file") << "home-file" << 0 << false << ""
                                        << "Failed to create directory for certificates!";
        QTest::newRow("directory at the PEM path") << "pem-dir" << 0 << false << ""
                                                   << "Unable to create the certificate file.";
        // One CA counted as installed sends the setting down the appending path, which meets the
        // same obstacle but reports it with its own message.
        QTest::newRow("directory at the PEM path, appending") << "pem-dir" << 1 << false << ""
                                                              << "Unable to append to existing certificate file.";
        QTest::newRow("full disk at the PEM path") << "pem-full" << 0 << false << ""
                                                  << "Unable to write the certificate file.";
        // Run as root with the user's home: links the user placed are replaced,
        // never written through.
        QTest::newRow("links at the PEM and DER paths") << "links" << 0 << true << "Campus-CA.der"
                                                        << "Will create new certificate file at : %dir/Campus-CA.pem";
        // ... and a link at the folder is refused, nothing written where it leads.
        QTest::newRow("link at ~/.certificates") << "folder-link" << 0 << false << ""
                                                 << "'%dir' is a link; it is not followed.";
        QTest::newRow("link at ~/.certificates, appending") << "folder-link" << 1 << false << ""
                                                            << "Failed to create directory for certificates!";
        // The PEM file is already written when the conversion fails, so the result is the same
        // fallback as with openssl missing.
        QTest::newRow("directory at the DER path") << "der-dir" << 0 << true << "Campus-CA.pem"
                                                   << "Unable to convert the certificate to DER format.  "
                                                      "Will attempt to use PEM format.";
    }

    void failures()
    {
        QFETCH(QString, obstacle);
        QFETCH(int, installedBefore);
        QFETCH(bool, done);
        QFETCH(QString, caCert);
        QFETCH(QString, logLine);

        QByteArray pem = m_pem[0];
        if (obstacle == QLatin1String("no-pem"))
            pem.clear();
        if (obstacle == QLatin1String("no-home"))
            qunsetenv("HOME");
        // With a regular file as HOME no directory can be created below it, not even by root.
        if (obstacle == QLatin1String("home-file")) {
            QFile file(home() + QStringLiteral("/file"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            qputenv("HOME", QFile::encodeName(file.fileName()));
        }
        // Creates ~/.certificates as well, so the directory itself is usable and the failure comes
        // from the PEM path alone.
        if (obstacle == QLatin1String("pem-dir"))
            QVERIFY(QDir().mkpath(certificateDir() + QStringLiteral("/Campus-CA.pem")));
        const QString victim = home() + QStringLiteral("/root-only");
        if (obstacle == QLatin1String("links")) {
            // Both links lead to this one file, so a write through either of them would change its
            // text.
            QVERIFY(writeFile(victim, "keep\n"));
            QVERIFY(QDir().mkpath(certificateDir()));
            QVERIFY(QFile::link(victim, certificateDir() + QStringLiteral("/Campus-CA.pem")));
            QVERIFY(QFile::link(victim, certificateDir() + QStringLiteral("/Campus-CA.der")));
        }
        if (obstacle == QLatin1String("der-dir"))
            QVERIFY(QDir().mkpath(certificateDir() + QStringLiteral("/Campus-CA.der")));
        const QString victimDir = home() + QStringLiteral("/root-only-dir");
        if (obstacle == QLatin1String("folder-link")) {
            // The folder behind the link holds a file with the name the setting would use, so
            // replacing it and appending to it would both show.
            QVERIFY(writeFile(victimDir + QStringLiteral("/Campus-CA.pem"), "root's own\n"));
            QVERIFY(QFile::link(victimDir, certificateDir()));
        }

        Run run(QStringLiteral("Campus"));
        // Sets the count without recording a fingerprint, so AA:01 still counts as new and the
        // setting goes on to write.
        run.connection.m_installedCaCount = installedBefore;
        // A file-size limit below the certificate's size fails the write even
        // for root, as a full disk would.
        rlimit previous {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write return an error that the setting can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (obstacle == QLatin1String("pem-full")) {
            rlimit limited = previous;
            // Lowers the soft limit and leaves the hard one alone, so the old value can be put
            // back without special rights.
            limited.rlim_cur = 64;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        // The result is kept and compared later. A failing QCOMPARE returns at once and would
        // leave the limit and the ignored signal in force for the tests that follow.
        const bool applied = run.apply(pem, QStringLiteral("AA:01"));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(applied, done);
        // The home is a new temporary directory for each row, so the table cannot hold the real
        // path and uses %dir in its place.
        logLine.replace(QLatin1String("%dir"), certificateDir());
        QVERIFY2(run.logged(logLine), qPrintable(run.logger.getLines().join('\n')));
        if (obstacle == QLatin1String("links")) {
            // The target keeps its text and the two names now hold the certificates, which shows
            // that the links were replaced.
            QCOMPARE(readFile(victim), QByteArray("keep\n"));
            QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.pem")), m_pem[0] + '\n');
            QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.der")), m_der[0]);
        }
        if (obstacle == QLatin1String("folder-link")) {
            // Nothing was added behind the link, and the file that was there has not grown.
            QCOMPARE(filesBelow(victimDir), QStringList{"Campus-CA.pem"});
            QCOMPARE(readFile(victimDir + QStringLiteral("/Campus-CA.pem")), QByteArray("root's own\n"));
        }
        QCOMPARE(run.connection.getCaCert(), caCert.isEmpty() ? QString() : certificateDir() + '/' + caCert);
        // The fingerprint may be recorded only when the CA is really in place; otherwise a later
        // run would take it for installed and pass over it.
        QCOMPARE(run.connection.hasInstalledCaFingerprint(QStringLiteral("AA:01")), done);
        if (obstacle == QLatin1String("pem-dir"))
            QVERIFY(run.logged(QStringLiteral("Perms and ownership for : ") + certificateDir() + "/Campus-CA.pem"));
    }

    // Run as root for a user's home, ~/.certificates and the files written in
    // it are the home's owner's, so the user's own later run can replace them;
    // what stood at a file's name before is replaced, never given away.
    void filesBelongToTheHomesOwner_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing") << "";
        QTest::newRow("the user's own folder") << "own-folder";
        QTest::newRow("hard links to root's file at the names") << "hard-links";
        QTest::newRow("links to root's file at the names") << "links";
    }

    void filesBelongToTheHomesOwner()
    {
        QFETCH(QString, before);
        // The setpriv call further down uses the same number, so the two must be changed together.
        const uid_t nobody = 65534;
        const QByteArray homeName = QFile::encodeName(home());
        // Giving a directory to another user takes root's rights, so this test has to run as root.
        QCOMPARE(::chown(homeName.constData(), nobody, nobody), 0);
        const QString victim = home() + QStringLiteral("/root-only");
        // Written by root after the home has changed hands, so the file belongs to root although
        // it lies in a folder that does not.
        QVERIFY(writeFile(victim, "root's own\n"));
        // In the first row the folder is left for the setting to create, which tests the owner it
        // gives a new one. The other rows start with a folder the user already owns.
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkdir(certificateDir()));
            QCOMPARE(::chown(QFile::encodeName(certificateDir()).constData(), nobody, nobody), 0);
        }
        for (const char *name : {"/Campus-CA.pem", "/Campus-CA.der"}) {
            const QByteArray path = QFile::encodeName(certificateDir() + QLatin1String(name));
            // A hard link shares the file's data and owner, so writing in place or a chown on the
            // name would reach root's file without a symbolic link to notice.
            if (before == QLatin1String("hard-links"))
                QCOMPARE(::link(QFile::encodeName(victim).constData(), path.constData()), 0);
            if (before == QLatin1String("links"))
                QCOMPARE(::symlink(QFile::encodeName(victim).constData(), path.constData()), 0);
        }

        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));
        // The second CA covers appending, after which the PEM file must still have the right owner
        // and both certificates.
        QVERIFY(run.apply(m_pem[1], QStringLiteral("BB:02")));

        // The empty name stands for the directory itself.
        for (const QString &name : {QString(), QStringLiteral("/Campus-CA.pem"), QStringLiteral("/Campus-CA.der")}) {
            struct stat status;
            // lstat() does not follow a link, so the owner read here is that of the name itself.
            QCOMPARE(::lstat(QFile::encodeName(certificateDir() + name).constData(), &status), 0);
            QVERIFY2(status.st_uid == nobody && status.st_gid == nobody, qPrintable(name));
        }
        QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.pem")), m_pem[0] + '\n' + m_pem[1] + '\n');
        QCOMPARE(readFile(victim), QByteArray("root's own\n"));
        struct stat victimStatus;
        QCOMPARE(::stat(QFile::encodeName(victim).constData(), &victimStatus), 0);
        // Root's file must have kept its owner as well as its text.
        QCOMPARE(victimStatus.st_uid, uid_t(0));

        // The user's own run replaces the certificate as the run as root did.
        QProcess user;
        // Drops to the user with no extra groups and replaces the file by renaming, which takes
        // write permission on the directory. The second "sh" fills $0, so the directory arrives as
        // $1 and its path needs no quoting in the script.
        user.start(QStringLiteral("setpriv"),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                    "printf renewed > \"$1/.new\" && mv \"$1/.new\" \"$1/Campus-CA.pem\"", "sh", certificateDir()});
        // Also false when setpriv cannot be started, so the test depends on that command being
        // installed.
        QVERIFY(user.waitForFinished(10000));
        QCOMPARE(user.exitCode(), 0);
        QCOMPARE(readFile(certificateDir() + QStringLiteral("/Campus-CA.pem")), QByteArray("renewed"));
    }

    void existingDirectoryKeepsItsMode()
    {
        QVERIFY(QDir().mkdir(certificateDir()));
        // These flags make mode 0705: 7 for the owner, 0 for the group, 5 for others. It is an
        // unlikely mode to get by creating or tightening a directory, so finding it again shows
        // that it was left alone.
        QVERIFY(QFile::setPermissions(certificateDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ReadOther | QFile::ExeOther));
        Run run(QStringLiteral("Campus"));
        QVERIFY(run.apply(m_pem[0], QStringLiteral("AA:01")));
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(certificateDir()).constData(), &status), 0);
        // The mask keeps the set-id and sticky bits along with the permissions, so a change to
        // those would fail too.
        QCOMPARE(status.st_mode & 07777, mode_t(0705));
    }
};

QTEST_GUILESS_MAIN(TestLinuxTrustedRootCASetting)
#include "tst_linuxtrustedrootcasetting.moc"
