/*
 * Enrolls a client certificate for the chosen network in one blocking call and records where the
 * results were stored. fix() drives attempts through requestCertificate(), which creates a key and
 * signing request, then posts the request and waits. The answer comes back through
 * httpSessionDone() while that wait is still running, and a 200 answer leads on to
 * storeCertificate(). The callback never starts another attempt itself: it sets a flag that fix()
 * reads once the HTTP call has returned. Success shows in the configuration's two certificate
 * paths, which check() reads, while failures leave a code and a text.
 */
#include "server/GenerateClientCert.h"

#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "core/WorkingFile.h"
#include "core/WorkingFolder.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "server/AdaptCertificates.h"
#include "server/CertificateHandler.h"
#include "server/Http.h"
#include "server/OpenSslCommand.h"

#include <QFile>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

// Delegates with the default Timing: 60000 ms for a whole request and 3000 ms between attempts.
GenerateClientCert::GenerateClientCert(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                       Configuration *configuration, ConnectionSettings *connectionSettings)
    : GenerateClientCert(setting, logger, parser, configuration, connectionSettings, Timing())
{
}

GenerateClientCert::GenerateClientCert(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                       Configuration *configuration, ConnectionSettings *connectionSettings,
                                       const Timing &timing)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_timing(timing),
      m_retryCount(0),
      m_errorCode(-1),
      m_retryRequested(false)
{
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// destroying them needs their full definitions.
GenerateClientCert::~GenerateClientCert() = default;

bool GenerateClientCert::check()
{
    // Only the chosen network's certificate counts: another network enrolls its own.
    const Configuration::NetworkSecrets secrets = m_configuration->getNetworkSecrets();
    // Both paths are required: a certificate without its key cannot be used to log in.
    return !secrets.clientCertificatePath.isEmpty() && !secrets.privateKeyPath.isEmpty();
}

// An unknown network error is tried again, three times at most, each time
// with a new key, request and client.
void GenerateClientCert::fix()
{
    for (;;) {
        // Cleared before each attempt, since only httpSessionDone() sets it; a leftover true would
        // repeat an attempt that had already succeeded or failed for good.
        m_retryRequested = false;
        requestCertificate();
        // The working files hold the clear-text key: they go on every path.
        m_certHandler.reset();
        m_certificates.reset();
        if (!m_retryRequested)
            return;
        // Blocks the calling thread, so the pause adds directly to how long fix() takes.
        QThread::msleep(m_timing.retryPauseMs);
    }
}

bool GenerateClientCert::canFix()
{
    return true;
}

int GenerateClientCert::getErrorCode()
{
    // Stays at -1 until a step fails for good. An attempt that is going to be repeated sets the
    // text but not the code, so a text alone does not mean failure.
    return m_errorCode;
}

QString GenerateClientCert::getErrorText()
{
    return m_errorText;
}

QString GenerateClientCert::certificateFileStem(const QString &networkName)
{
    // For example, "Cafe Net/2" becomes "Cafe_Net2". A name made up only of slashes gives an empty
    // stem, which storeCertificate() replaces with a fixed file name.
    QString stem = networkName;
    stem.replace(QLatin1Char(' '), QLatin1Char('_'));
    stem.remove(QLatin1Char('/'));
    stem.remove(QChar(0));
    return stem;
}

void GenerateClientCert::requestCertificate()
{
    const NetworkItem item = m_parser->getNetworkItem(m_configuration->getNetworkIndex());
    const ConfigProfile profile = item.getProfile(m_configuration->getProfileIndex());
    // A user name already present wins over the profile's default. This has to come before
    // generateCsr(), which puts the name into the request, and before the post, which offers it as
    // the login.
    if (profile.getShowPreCreds() == 0 && m_configuration->getUserName().isEmpty())
        m_configuration->setUserName(item.getDefaultUsername());

    m_certHandler = std::make_unique<CertificateHandler>(m_logger);
    if (!m_certHandler->generateCsr(m_configuration->getUserName())) {
        fail(QStringLiteral("Unable to generate a CSR to be signed."),
             QStringLiteral("Couldn't generate certificate signing request.  Do you have rights to write to /tmp?"));
        return;
    }
    m_certDir = m_certHandler->certificateDirectory();

    // With "A?B" the request goes to A and B becomes the form template. Splitting an empty string
    // still yields one element, so first() is valid. Without a "?" the data stays empty, and
    // Http::post() then sends a GET instead.
    const QStringList pieces = m_setting->getUnenforcedValue().split(QLatin1Char('?'));
    const QString url = pieces.first();
    m_logger->log(QStringLiteral("URL : ") + url);
    QString data;
    if (pieces.size() >= 2) {
        m_logger->log(QStringLiteral("Params : ") + pieces.at(1));
        data = formData(pieces.at(1));
    }

    // Each attempt gets its own client, because Http keeps its challenge count and its given-up
    // login from one request to the next. Replacing it is possible here as no callback of the old
    // client is running.
    m_http = std::make_unique<Http>(m_logger, m_timing.requestDeadlineMs);
    m_http->setCallback(this);
    m_logger->log(profile.getShowPreCreds() != 0 ? QStringLiteral("Starting HTTP session from precreds.")
                                                 : QStringLiteral("Starting HTTP session."));
    // Runs a local event loop until the reply finishes. Http calls httpSessionDone() before it
    // quits that loop, so when this returns the certificate has been stored, a failure recorded or
    // a retry requested.
    if (!m_http->postWithCredentialsAndWait(url, data, m_configuration->getUserName(),
                                            m_configuration->getPassword())) {
        m_logger->log(QStringLiteral("Unable to start an http session!"));
        m_errorText = QStringLiteral("Unable to initiate an HTTP session.");
        m_errorCode = 4;
    }
}

// Variables are expanded (their values encoded) before the request text goes
// in, so nothing in the request is ever read as a variable.
QString GenerateClientCert::formData(const QString &parameters)
{
    MapVariables variables(m_configuration, m_parser, m_logger);
    QString data = variables.map(parameters, MapVariables::Values::PercentEncoded);
    // Base64 text can contain "+", which a form decoder reads as a blank, so it travels as %2B;
    // "/" becomes %2F and a line break %0A.
    data.replace(QLatin1String("${CSR}"), QString::fromLatin1(QUrl::toPercentEncoding(m_certHandler->getCsr())));
    return data;
}

void GenerateClientCert::httpSessionDone()
{
    const QString body = m_http->getResult();
    const int status = m_http->getStatusCode();
    const QString reason = m_http->getReasonPhrase();
    const int error = m_http->getNetworkError();
    m_logger->log(QStringLiteral("(GenerateClientCert) HTTP session completed."));

    // True for a reply with an HTTP status even if Qt reports an error: a 404 goes on to the
    // status test below. A missed deadline has status -1 and ends here.
    if (!m_http->serverAnswered()) {
        m_errorText = networkErrorText(error);
        m_http->logNetworkError(m_errorText);
        // The count is 0, 1 and 2 for the three repeats; a fourth unknown error finds it at 3 and
        // is final. Other errors, time-outs included, are final at once.
        if (error == QNetworkReply::UnknownNetworkError && m_retryCount <= 2) {
            ++m_retryCount;
            // The new attempt must not start here: it would replace m_http while that object is
            // still inside this callback.
            m_retryRequested = true;
        } else {
            m_errorCode = 4;
        }
        return;
    }

    // Only 200 is taken as a signed answer. Redirects are not followed by the client, so a 302
    // ends here too, as does the 401 of a given-up login.
    if (status != 200) {
        if (!body.isEmpty())
            m_logger->log(QStringLiteral("Data : ") + Http::forLog(body));
        m_logger->log(QStringLiteral("Failed to get certificate request signed!"));
        m_errorText = m_http->getErrorString();
        // Without an error string the text is built from the status line, for example "Not Found
        // (404).".
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("%1  (%2).").arg(reason).arg(status);
        m_logger->log(QStringLiteral("Last Error : ") + m_errorText);
        m_logger->log(QStringLiteral("Set return to creds page."));
        m_errorCode = 4;
        return;
    }

    m_certificates = std::make_unique<AdaptCertificates>(m_logger, m_certDir);
    // The key has to be handed over before the next line destroys the handler that made it.
    m_certificates->setPrivateKey(m_certHandler->getPrivateKey());
    m_certHandler.reset();

    const QString identity = m_certificates->getIdentity(body);
    // A name sent by the server replaces the one used for the request, so later users of the
    // configuration see the server's identity.
    if (!identity.isEmpty()) {
        m_logger->log(QStringLiteral("User id set from server tags."));
        m_configuration->setUserName(identity);
    }
    if (body.contains(QLatin1String("-----BEGIN PKCS7-----")))
        m_certificates->addPkcs7Certificates(body);
    else
        m_certificates->addPemCertificates(body);

    storeCertificate();
    m_certificates.reset();
    // storeCertificate() returns nothing, so its result is judged by the paths, which it sets as
    // its last step.
    if (check())
        m_logger->log(QStringLiteral("Finished getting certificate successfully!"));
}

// Only the encrypted key ever reaches the home. The clear-text key, and the
// certificate while it is converted, live in the run's private folder and are
// removed on every way out of here. The program may run as root with the
// user's home: ~/.certificates and its files are reached through HomeFolder,
// never through a link, and belong to the home's owner, whose own later runs
// replace them.
void GenerateClientCert::storeCertificate()
{
    if (qEnvironmentVariableIsEmpty("HOME")) {
        fail(QStringLiteral("Unable to get users home directory!"), QStringLiteral("Unable to determine your home directory."));
        return;
    }
    const HomeFolder certificates = HomeFolder::home(m_logger).folder(QStringLiteral(".certificates"),
                                                                      HomeFolder::Missing::Create);
    if (!certificates.isOpen()) {
        fail(QStringLiteral("Failed to create directory for certificates!"),
             QStringLiteral("Unable to create the directory to store your certificates."));
        return;
    }

    const QString stem = certificateFileStem(m_parser->getNetworkItem(m_configuration->getNetworkIndex()).getName());
    if (stem.isEmpty())
        m_logger->log(QStringLiteral("WARNING : Unable to determine the connection name at this point in the "
                                     "program.  The new certificate may overwrite an older one!!!"));
    const QString base = stem.isEmpty() ? QStringLiteral("connectionUserCertificate") : stem;
    const QString pemName = base + QStringLiteral(".pem");
    const QString derName = base + QStringLiteral(".der");
    // The stem "Cafe_Net2" gives Cafe_Net2.pem, Cafe_Net2.der and Cafe_Net2Key.pem. The suffix
    // keeps the key from replacing the certificate, as both end in .pem; the fallback name uses
    // .key instead.
    const QString keyName = stem.isEmpty() ? base + QStringLiteral(".key") : base + QStringLiteral("Key.pem");

    const WorkingFolder &folder = WorkingFolder::forRun();
    const QString pemWork = folder.filePath(QStringLiteral("user-certificate.pem"));
    const QString derWork = folder.filePath(QStringLiteral("user-certificate.der"));
    const QString clearKey = folder.filePath(QStringLiteral("user-key-clear.pem"));
    const QString encryptedKey = folder.filePath(QStringLiteral("user-key-encrypted.pem"));
    // Set up before the first file is written, so that each early return below also cleans up. The
    // lambda holds references, which is valid because the paths are declared before the guard and
    // outlive it.
    const auto removeWorkingFiles = qScopeGuard([&] {
        for (const QString &path : {pemWork, derWork, clearKey, encryptedKey})
            WorkingFile(path).remove();
    });

    const QByteArray certificate = m_certificates->getCertificate(m_certificates->findUserCertificate()).toUtf8();
    // The certificate is written twice: a working copy for openssl to read and the user's copy,
    // readable by others since a certificate is public. If the working copy fails, the home is not
    // touched.
    if (!writeFile(pemWork, certificate, 0600)
        || certificates.replace(pemName, certificate, 0644, HomeFolder::Owner::Home) != HomeFolder::Write::Done) {
        fail(QStringLiteral("Unable to create the certificate file."), QStringLiteral("Unable to create the user certificate file."));
        return;
    }
    if (!writeFile(clearKey, m_certificates->getPrivateKey().toUtf8(), 0600)) {
        fail(QStringLiteral("Unable to create the key file."), QStringLiteral("Unable to create the private key file for the user."));
        return;
    }

    const QStringList toDer = {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("PEM"),
                               QStringLiteral("-in"), pemWork, QStringLiteral("-outform"), QStringLiteral("DER"),
                               QStringLiteral("-out"), derWork};
    m_logger->log(QStringLiteral("Executing : openssl ") + toDer.join(QLatin1Char(' ')));
    const bool converted = OpenSslCommand::run(toDer);
    // A run that reports success but leaves no output counts as failed too, so an empty file never
    // replaces an earlier certificate.
    const QByteArray der = converted ? readWorkingFile(derWork) : QByteArray();
    if (der.isEmpty() || certificates.replace(derName, der, 0644, HomeFolder::Owner::Home) != HomeFolder::Write::Done) {
        fail(QStringLiteral("Unable to convert certificate to DER format."),
             QStringLiteral("Unable to convert the user certificate to DER format."));
        return;
    }

    const QString password = m_connectionSettings->getPrivateKeyPassword();
    // Registered with the logger before the password is used in any step that follows.
    m_logger->addMask(password, QStringLiteral("[Password Removed]"));
    // Set before the key is encrypted. If a later step fails the password remains here, but
    // check() looks only at the paths.
    m_configuration->setPrivateKeyPassword(password);

    // The password goes through standard input, never on the command line.
    const QStringList encrypt = {QStringLiteral("rsa"), QStringLiteral("-in"), clearKey, QStringLiteral("-out"),
                                 encryptedKey, QStringLiteral("-des3"), QStringLiteral("-passout"), QStringLiteral("stdin")};
    m_logger->log(QStringLiteral("Running : openssl ") + encrypt.join(QLatin1Char(' ')));
    // openssl takes the first line of its standard input as the passphrase, so the newline marks
    // its end and is not part of it.
    if (!OpenSslCommand::run(encrypt, password.toUtf8() + '\n')) {
        fail(QStringLiteral("Unable to encrypt private key!"), QStringLiteral("Unable to encrypt the private key!"));
        return;
    }
    const QByteArray key = readWorkingFile(encryptedKey);
    if (key.isEmpty() || certificates.replace(keyName, key, 0600, HomeFolder::Owner::Home) != HomeFolder::Write::Done) {
        fail(QStringLiteral("Unable to create the key file."), QStringLiteral("Unable to create the private key file for the user."));
        return;
    }

    const QString derPath = certificates.path() + QLatin1Char('/') + derName;
    const QString keyPath = certificates.path() + QLatin1Char('/') + keyName;
    // Published only after the files are in place, so a failed run never points to files it did
    // not finish. The connection uses the DER certificate with the encrypted PEM key.
    m_connectionSettings->m_clientCert = derPath;
    m_connectionSettings->m_privateKey = keyPath;
    m_configuration->setClientCertificate(derPath, keyPath);
}

// A file of the run's private folder, made afresh (see WorkingFile) with its
// mode set on the open file.
bool GenerateClientCert::writeFile(const QString &path, const QByteArray &content, mode_t mode)
{
    WorkingFile file(path);
    // The order matters: the mode is set while the file is still empty, so a key is never on disk
    // under wider permissions. close() is part of the test because buffered data may fail to be
    // written only then.
    if (file.create() && file.setMode(mode) && file.write(content) && file.close())
        return true;
    // Leaves no partly written file behind for a later step to read.
    file.remove();
    return false;
}

// What openssl made; empty when it made nothing, which the callers treat as a
// failed step.
QByteArray GenerateClientCert::readWorkingFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records the failure but does not stop anything: callers must return right after it. The code is
// 4 for each failure, so only the text tells them apart.
void GenerateClientCert::fail(const QString &logLine, const QString &errorText)
{
    m_logger->log(logLine);
    m_errorText = errorText;
    m_errorCode = 4;
}

// The enrollment answer names an unknown network error itself; the other
// codes read as everywhere else.
QString GenerateClientCert::networkErrorText(int error)
{
    if (error == QNetworkReply::UnknownNetworkError)
        return QStringLiteral("An unknown network-related error was detected.");
    return Http::networkErrorText(error);
}
