// The client-certificate setting against a local enrollment server that signs
// the posted request with a test CA: what is stored under ~/.certificates
// (HOME is a temporary directory) for PEM and PKCS#7 answers and after a
// login (over https), what the post carries, and that no failure leaves a
// clear-text key or the key's password anywhere.

#include "core/Logger.h"
#include "core/WorkingFolder.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "server/GenerateClientCert.h"
#include "server/Http.h"
#include "support/LocalHttpServer.h"
#include "support/StandInCommands.h"
#include "support/TemporaryHome.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Response = LocalHttpServer::Response;

const QString UserName = QStringLiteral("alice smith");
const QString Password = QStringLiteral("p&ss=w+rd%");
// The owner of the home in the tests that run as root for a user.
constexpr uid_t Nobody = 65534;

// One run of the setting as the settings worker makes it: check, fix, check.
struct Enrollment
{
    Enrollment(const QString &networkName, const QString &enrollmentRequest, const QString &logPath)
        : logger(logPath), parser(&logger), configuration(&logger)
    {
        NetworkItem item(&logger);
        item.setName(networkName);
        item.setDefaultUsername(QStringLiteral("preset-user"));
        ConfigProfile profile(&logger);
        profile.setShowPreCreds(1);
        item.addProfile(profile);
        parser.addNetworkItem(item);
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("22.04"));
        configuration.setUserName(UserName);
        configuration.setPassword(Password);
        record.setUnenforcedValue(enrollmentRequest);
    }

    bool run()
    {
        GenerateClientCert::Timing timing;
        timing.requestDeadlineMs = 1500;
        timing.retryPauseMs = 10;
        GenerateClientCert setting(&record, &logger, &parser, &configuration, &connection, timing);
        if (setting.check())
            return true;
        setting.fix();
        errorCode = setting.getErrorCode();
        errorText = setting.getErrorText();
        return setting.check();
    }

    QString log() { return logger.getLines().join(QLatin1Char('\n')); }

    Logger logger;
    XMLConfigParser parser;
    Configuration configuration;
    ConnectionSettings connection;
    ConfigSetting record;
    int errorCode = -1;
    QString errorText;
};

mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

} // namespace

Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestGenerateClientCert : public QObject
{
    Q_OBJECT

private:
    TestCa m_ca;
    QTemporaryDir m_tlsDir;
    LocalHttpServer m_server;
    LocalHttpServer m_tlsServer;
    std::unique_ptr<TemporaryHome> m_home;

    QString certDir() const { return m_home->filePath(QStringLiteral(".certificates")); }
    QString enrollmentRequest(const QString &form = QStringLiteral("user=${USER_NAME}&csr=${CSR}"),
                              const LocalHttpServer *server = nullptr) const
    {
        return (server ? server : &m_server)->url(QStringLiteral("/enroll")) + QLatin1Char('?') + form;
    }
    // A 200 answer of the enrollment path, which the server completes with the
    // certificate it signs for the request.
    Response signedAnswer(bool pkcs7, const QByteArray &before = QByteArray(), LocalHttpServer *server = nullptr)
    {
        (server ? server : &m_server)
            ->setSigning(QStringLiteral("/enroll"), m_ca.certificatePath(), m_ca.keyPath(), pkcs7);
        return Response::answer(200, before);
    }
    static Response challenge() { return Response::answer(401, "", {{"WWW-Authenticate", "Basic realm=\"enroll\""}}); }

    // No file of the run's private folder holds a private key.
    static bool noKeyInPrivateFolder()
    {
        const QDir folder(WorkingFolder::forRun().path());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (readFile(folder.filePath(name)).contains("PRIVATE KEY")) {
                qWarning() << "a key is left in" << name;
                return false;
            }
        }
        return true;
    }

    QString m_realOpenssl;

private slots:
    void initTestCase()
    {
        m_realOpenssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        QVERIFY(!m_realOpenssl.isEmpty());
        QVERIFY(m_ca.isValid());
        QVERIFY(m_server.start());
        LocalHttpServer::Certificates certificates;
        QVERIFY(LocalHttpServer::makeCertificates(m_tlsDir.filePath(QStringLiteral("certs")), &certificates));
        QVERIFY(LocalHttpServer::trustCertificates(certificates.pem(QStringLiteral("ca"))));
        QVERIFY(m_tlsServer.start(0, certificates.pem(QStringLiteral("server")), certificates.key(QStringLiteral("server"))));
    }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    // The certificate the CA signed for the user, the encrypted key and the
    // DER form, where the connection writer finds them; run as root for a
    // user's home, the folder and the files are the home's owner's.
    void storesCertificateAndEncryptedKey_data()
    {
        QTest::addColumn<QString>("networkName");
        QTest::addColumn<bool>("pkcs7");
        QTest::addColumn<bool>("loginFirst");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("keyName");
        QTest::newRow("PEM") << "Campus Net" << false << false << "Campus_Net" << "Campus_NetKey.pem";
        QTest::newRow("PKCS#7 with the CA") << "Campus Net" << true << false << "Campus_Net" << "Campus_NetKey.pem";
        QTest::newRow("after a login") << "Lab/../Net" << false << true << "Lab..Net" << "Lab..NetKey.pem";
        QTest::newRow("no network name") << "" << false << false << "connectionUserCertificate"
                                         << "connectionUserCertificate.key";
    }

    void storesCertificateAndEncryptedKey()
    {
        QFETCH(QString, networkName);
        QFETCH(bool, pkcs7);
        QFETCH(bool, loginFirst);
        QFETCH(QString, stem);
        QFETCH(QString, keyName);

        // The credentials answer a login only over https.
        LocalHttpServer &server = loginFirst ? m_tlsServer : m_server;
        QCOMPARE(::chown(QFile::encodeName(m_home->path()).constData(), Nobody, Nobody), 0);
        QList<Response> answers;
        if (loginFirst)
            answers.append(challenge());
        answers.append(signedAnswer(pkcs7, QByteArray(), &server));
        server.setResponses(QStringLiteral("/enroll"), answers);
        const int requestsBefore = server.requests().size();

        Enrollment enrollment(networkName, enrollmentRequest(QStringLiteral("user=${USER_NAME}&csr=${CSR}"), &server),
                              m_home->filePath(QStringLiteral("run.log")));
        QVERIFY2(enrollment.run(), qPrintable(enrollment.log()));

        const QString pem = certDir() + QLatin1Char('/') + stem + QStringLiteral(".pem");
        const QString der = certDir() + QLatin1Char('/') + stem + QStringLiteral(".der");
        const QString key = certDir() + QLatin1Char('/') + keyName;
        QStringList stored{QFileInfo(der).fileName(), QFileInfo(key).fileName(), QFileInfo(pem).fileName()};
        stored.sort();
        QCOMPARE(filesBelow(certDir()), stored);
        for (const QString &path : {certDir(), pem, der, key}) {
            struct stat status;
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
            QVERIFY2(status.st_uid == Nobody && status.st_gid == Nobody, qPrintable(path));
        }
        QCOMPARE(TestCa::subjectOf(readFile(pem), false), QStringLiteral("subject=CN=") + UserName);
        QByteArray derFromPem;
        QVERIFY(TestCa::runOpenssl({"x509", "-outform", "DER"}, readFile(pem), &derFromPem));
        QCOMPARE(readFile(der), derFromPem);

        const QString password = enrollment.configuration.getNetworkSecrets().privateKeyPassword;
        QCOMPARE(password.size(), 32);
        QCOMPARE(password, enrollment.connection.getPrivateKeyPassword());
        QCOMPARE(modeOf(key), mode_t(0600));
        QVERIFY(readFile(key).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        QVERIFY(TestCa::runOpenssl({"pkey", "-in", key, "-passin", "pass:" + password, "-noout"}));

        QCOMPARE(enrollment.configuration.getNetworkSecrets().clientCertificatePath, der);
        QCOMPARE(enrollment.connection.m_clientCert, der);
        QCOMPARE(enrollment.configuration.getNetworkSecrets().privateKeyPath, key);
        QCOMPARE(enrollment.connection.m_privateKey, key);
        QVERIFY(!enrollment.log().contains(password));
        // The clear-text key was only ever in the run's private folder, and is
        // gone from there too.
        QVERIFY(enrollment.log().contains(QStringLiteral("Running : openssl rsa -in ")
                                          + WorkingFolder::forRun().filePath("user-key-clear.pem")));
        QVERIFY(noKeyInPrivateFolder());

        const QList<QByteArray> requests = server.requests().mid(requestsBefore);
        QCOMPARE(requests.size(), loginFirst ? 2 : 1);
        QVERIFY(requests.last().startsWith("POST /enroll HTTP/1.1"));
        QCOMPARE(requests.last().contains("Authorization: Basic "
                                          + (UserName + ':' + Password).toUtf8().toBase64()),
                 loginFirst);
        const QByteArray body = LocalHttpServer::body(requests.last());
        QVERIFY2(body.startsWith("user=alice%20smith&csr=-----BEGIN%20CERTIFICATE%20REQUEST-----%0A"), body);
    }

    // The server's identity replaces the user name before anything is stored.
    void identityFromTheServer()
    {
        m_server.setResponse(QStringLiteral("/enroll"), signedAnswer(false, "<identity>a.smith</identity>\n"));
        Enrollment enrollment(QStringLiteral("Campus"), enrollmentRequest(), m_home->filePath("run.log"));
        QVERIFY2(enrollment.run(), qPrintable(enrollment.log()));
        QCOMPARE(enrollment.configuration.getUserName(), QStringLiteral("a.smith"));
        QVERIFY(enrollment.log().contains(QStringLiteral("User id set from server tags.")));
    }

    // Run as root with the user's home, a ~/.certificates that links elsewhere
    // is refused: the enrollment fails as for any folder it cannot make, and
    // nothing is written where the link leads.
    void linkedCertificateFolderRefused()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), certDir()));
        m_server.setResponse(QStringLiteral("/enroll"), signedAnswer(false));
        Enrollment enrollment(QStringLiteral("Campus"), enrollmentRequest(), m_home->filePath("run.log"));
        QVERIFY(!enrollment.run());

        QCOMPARE(enrollment.errorCode, 4);
        QCOMPARE(enrollment.errorText, QStringLiteral("Unable to create the directory to store your certificates."));
        QVERIFY2(enrollment.log().contains("'" + certDir() + "' is a link; it is not followed."),
                 qPrintable(enrollment.log()));
        QVERIFY(enrollment.configuration.getNetworkSecrets().clientCertificatePath.isEmpty());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(noKeyInPrivateFolder());
    }

    // Every failure: no certificate paths, error code 4, and not a byte of a
    // clear-text key left below the home directory.
    void failuresLeaveNoKey_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("hideOpenssl");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("server error") << Response::answer(500, "oops") << false
                                      << "Failed to get certificate request signed!";
        QTest::newRow("long refusal logged in part")
            << Response::answer(403, QByteArray(200000, 'r')) << false
            << "Data : " + QString(Http::LoggedAnswerChars, 'r') + " [... 200000 characters in all]";
        QTest::newRow("silent server") << Response::silence() << false << "With an error.";
        QTest::newRow("trickling server") << Response::trickle(300, QByteArray(200, 'a')) << false
                                          << "No complete answer within 1500 ms; the request is abandoned.";
        QTest::newRow("huge answer") << Response::huge(64 * 1024 * 1024) << false
                                     << "The answer is larger than 4194304 bytes; the request is abandoned.";
        QTest::newRow("login over plain http") << challenge() << false
                                               << "The server asked for a login over an unencrypted connection; the "
                                                  "credentials are not sent.";
        QTest::newRow("no certificate") << Response::answer(200, "<html>no</html>") << false
                                        << "Unable to convert certificate to DER format.";
        QTest::newRow("no openssl") << Response{} << true << "Unable to generate a CSR to be signed.";
        // Signed, but openssl refuses to encrypt the key it was handed.
        QTest::newRow("encryption fails") << Response::answer(200, "") << false << "Unable to encrypt private key!";
    }

    void failuresLeaveNoKey()
    {
        QFETCH(Response, response);
        QFETCH(bool, hideOpenssl);
        QFETCH(QString, logLine);
        const bool encryptionFails = QTest::currentDataTag() == QByteArray("encryption fails");
        if (encryptionFails)
            m_server.setSigning(QStringLiteral("/enroll"), m_ca.certificatePath(), m_ca.keyPath(), false);
        else
            m_server.setSigning(QStringLiteral("/enroll"), QString(), QString());
        m_server.setResponse(QStringLiteral("/enroll"), response);
        Enrollment enrollment(QStringLiteral("Campus"), enrollmentRequest(), m_home->filePath("run.log"));
        {
            StandInCommands commands;
            if (hideOpenssl)
                commands.hideSystemCommands();
            if (encryptionFails)
                commands.add(QStringLiteral("openssl"), "[ \"$1\" = rsa ] && exit 1\nexec "
                                                            + QFile::encodeName(m_realOpenssl) + " \"$@\"\n");
            QVERIFY(!enrollment.run());
        }
        QCOMPARE(enrollment.errorCode, 4);
        QVERIFY2(enrollment.log().contains(logLine), qPrintable(enrollment.log()));
        for (const QString &line : enrollment.log().split('\n'))
            QVERIFY2(line.size() < Http::LoggedAnswerChars + 100, qPrintable(line.left(100)));
        QVERIFY(enrollment.configuration.getNetworkSecrets().clientCertificatePath.isEmpty());
        for (const QString &file : filesBelow(m_home->path()))
            QVERIFY2(!readFile(m_home->filePath(file)).contains("PRIVATE KEY"), qPrintable(file));
        QVERIFY(noKeyInPrivateFolder());
    }

    // Without "?" the whole value is the URL, fetched with the credentials.
    void withoutFormDataTheUrlIsFetched()
    {
        m_server.setResponse(QStringLiteral("/enroll"), signedAnswer(false));
        const int requestsBefore = m_server.requests().size();
        Enrollment enrollment(QStringLiteral("Campus"), m_server.url(QStringLiteral("/enroll")), m_home->filePath("run.log"));
        // A GET carries no certificate request: the server has nothing to sign.
        QVERIFY(!enrollment.run());
        QVERIFY(m_server.requests().at(requestsBefore).startsWith("GET /enroll HTTP/1.1"));
    }
};

QTEST_GUILESS_MAIN(TestGenerateClientCert)
#include "tst_generateclientcert.moc"
