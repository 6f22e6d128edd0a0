// The certificate request with the real openssl command, in a private folder
// of the test's own: the subject a user name becomes (nothing it holds may add
// a line to the request configuration), the owner-only key, the working files'
// lifetime, and the failures when openssl cannot be run.

#include "core/Logger.h"
#include "core/WorkingFolder.h"
#include "server/CertificateHandler.h"
#include "support/StandInCommands.h"
#include "support/TemporaryHome.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

class TestCertificateHandler : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<Logger> m_logger;

    QString certDir() const { return m_folder->path(); }
    QString workFile(const char *name) const { return certDir() + QLatin1Char('/') + QLatin1String(name); }
    bool logged(const QString &line) const { return m_logger->getLines().contains(line); }

private slots:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_folder = std::make_unique<WorkingFolder>();
        QVERIFY(!m_folder->path().isEmpty());
        m_logger = std::make_unique<Logger>(m_home->filePath(QStringLiteral("test.log")));
    }

    void cleanup()
    {
        m_logger.reset();
        m_folder.reset();
        m_home.reset();
    }

    // The name is the request's only subject field, whatever characters it holds.
    void subject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::newRow("empty") << QString() << "subject=CN=USER";
        QTest::newRow("plain") << "alice" << "subject=CN=alice";
        QTest::newRow("only a line break") << "\n" << "subject=CN=USER";
        QTest::newRow("injected section") << "bob\n[req]\nprompt = yes\r\nO = Evil"
                                          << "subject=CN=bob[req]prompt = yesO = Evil";
        QTest::newRow("config syntax") << "a\\b $HOME #c \"d\" 'e'" << "subject=CN=a\\b $HOME #c \"d\" 'e'";
        QTest::newRow("variable") << "${ENV::HOME}" << "subject=CN=${ENV::HOME}";
    }

    void subject()
    {
        QFETCH(QString, name);
        QFETCH(QString, subject);
        CertificateHandler handler(m_logger.get(), *m_folder);
        QVERIFY2(handler.generateCsr(name), qPrintable(m_logger->getLines().join('\n')));
        QCOMPARE(TestCa::subjectOf(handler.getCsr().toUtf8(), true), subject);
    }

    void keyIsOwnerOnlyAndFilesLiveWithTheHandler()
    {
        ::umask(022);
        QString key;
        {
            CertificateHandler handler(m_logger.get(), *m_folder);
            QCOMPARE(handler.certificateDirectory(), certDir());
            QVERIFY(handler.generateCsr(QStringLiteral("alice")));
            struct stat status;
            QCOMPARE(::stat(QFile::encodeName(workFile("user.key")).constData(), &status), 0);
            QCOMPARE(status.st_mode & 0777, mode_t(0600));
            key = handler.getPrivateKey();
            QVERIFY(key.startsWith(QLatin1String("-----BEGIN PRIVATE KEY-----")));
            QVERIFY(handler.getCsr().startsWith(QLatin1String("-----BEGIN CERTIFICATE REQUEST-----")));
            QCOMPARE(QString::fromLatin1(readFile(workFile("user.key"))), key);
        }
        for (const char *name : {"user.key", "user.csr", "cert.cfg"})
            QVERIFY2(!QFile::exists(workFile(name)), name);
        // Nothing went to the home, where the user's links could lead a run
        // as root elsewhere.
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral(".certificates"))));
    }

    // The second request reuses the first one's files: nothing is run again.
    void secondRequestRunsNothing()
    {
        CertificateHandler handler(m_logger.get(), *m_folder);
        QVERIFY(handler.generateCsr(QStringLiteral("alice")));
        const QString csr = handler.getCsr();
        StandInCommands commands;
        commands.addPrinting(QStringLiteral("openssl"), QByteArray(), 1);
        QVERIFY(handler.generateCsr(QStringLiteral("bob")));
        QVERIFY(logged(QStringLiteral("Already have a CSR generated, returning true.")));
        QCOMPARE(handler.getCsr(), csr);
    }

    void nothingBeforeARequest()
    {
        CertificateHandler handler(m_logger.get(), *m_folder);
        QCOMPARE(handler.getCsr(), QString());
        QCOMPARE(handler.getPrivateKey(), QString());
        QVERIFY(logged(QStringLiteral(
            "Unable to return the CSR data.  A CSR hasn't been created yet!  (Did you call generateCsr()?)")));
    }

    // Missing openssl, and an openssl that fails after writing a key: neither
    // leaves a key behind, and the handler may try again.
    void failedRunsLeaveNoKey_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("fails after the key") << QByteArray("for a; do [ \"$prev\" = -keyout ] && echo key >\"$a\"; "
                                                           "prev=$a; done; exit 1");
    }

    void failedRunsLeaveNoKey()
    {
        QFETCH(QByteArray, script);
        CertificateHandler handler(m_logger.get(), *m_folder);
        {
            StandInCommands commands;
            if (!script.isEmpty())
                commands.add(QStringLiteral("openssl"), script);
            commands.hideSystemCommands();
            QVERIFY(!handler.generateCsr(QStringLiteral("alice")));
        }
        QVERIFY(logged(QStringLiteral("Unable to generate CSR by calling OpenSSL.  Does OpenSSL exist?  Is ")
                       + certDir() + QStringLiteral(" writable?")));
        QVERIFY(!QFile::exists(workFile("user.key")));
        QVERIFY(handler.generateCsr(QStringLiteral("alice")));
    }

    // openssl would read a seed file and write it back at exit through links,
    // and load the configuration (with its modules) that the environment
    // names: as root with the user's home and environment, the user's files.
    // None of them is touched, and the request is made all the same.
    void userOpenSslFilesUntouched_data()
    {
        QTest::addColumn<QByteArray>("variable"); // set to the planted name; empty: none
        QTest::addColumn<QString>("planted");     // a link to the victim file, under the home
        QTest::newRow("~/.rnd links to a file") << QByteArray() << ".rnd";
        QTest::newRow("RANDFILE names a link") << QByteArray("RANDFILE") << "seed";
        QTest::newRow("OPENSSL_CONF names a link") << QByteArray("OPENSSL_CONF") << "openssl.cnf";
    }

    void userOpenSslFilesUntouched()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, planted);
        // A configuration that fails every key generation when it is read.
        const QByteArray victimText = "config_diagnostics = 1\nopenssl_conf = init\n[init]\nproviders = p\n"
                                      "[p]\nuser = u\n[u]\nmodule = /nonexistent/user-module.so\nactivate = 1\n";
        const QString victim = m_home->filePath(QStringLiteral("victim"));
        QVERIFY(writeFile(victim, victimText));
        QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
        const QString link = m_home->filePath(planted);
        QVERIFY(QFile::link(victim, link));
        const auto unset = qScopeGuard([&variable] {
            if (!variable.isEmpty())
                qunsetenv(variable.constData());
        });
        if (!variable.isEmpty())
            qputenv(variable.constData(), QFile::encodeName(link));

        CertificateHandler handler(m_logger.get(), *m_folder);
        QVERIFY2(handler.generateCsr(QStringLiteral("alice")), qPrintable(m_logger->getLines().join('\n')));
        QCOMPARE(readFile(victim), victimText);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(victim).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0644));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // The request never uses the home: links planted in ~/.certificates
    // at the working files' names lead nowhere.
    void linksInTheHomeIgnored()
    {
        const QString planted = m_home->filePath(QStringLiteral(".certificates"));
        QVERIFY(QDir().mkpath(planted));
        const QString victim = m_home->filePath(QStringLiteral("victim"));
        QVERIFY(writeFile(victim, "keep\n"));
        for (const char *name : {"user.key", "user.csr", "cert.cfg"})
            QVERIFY(QFile::link(victim, planted + QLatin1Char('/') + QLatin1String(name)));
        CertificateHandler handler(m_logger.get(), *m_folder);
        QVERIFY(handler.generateCsr(QStringLiteral("alice")));
        QCOMPARE(readFile(victim), QByteArray("keep\n"));
    }
};

QTEST_GUILESS_MAIN(TestCertificateHandler)
#include "tst_certificatehandler.moc"
