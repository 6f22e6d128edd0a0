#include "server/CertificateHandler.h"

#include "core/Logger.h"
#include "core/WorkingFile.h"
#include "server/OpenSslCommand.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char ConfigFile[] = "cert.cfg";
const char KeyFile[] = "user.key";
const char CsrFile[] = "user.csr";

// openssl's configuration syntax: "\" escapes, "$" expands a variable, "#"
// starts a comment and quotes delimit. A line break would start a new line,
// that is a new setting or section, so it is dropped.
QString configValue(const QString &name)
{
    QString value;
    for (const QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (QStringLiteral("\\$#\"'").contains(c))
            value += QLatin1Char('\\');
        value += c;
    }
    return value;
}

} // namespace

CertificateHandler::CertificateHandler(Logger *logger, const WorkingFolder &folder)
    : m_csrGenerated(false), m_certDir(folder.path()), m_logger(logger)
{
}

CertificateHandler::~CertificateHandler()
{
    removeWorkingFiles();
}

QString CertificateHandler::makeCertConfigText(const QString &name)
{
    // openssl trims the value; one that would be empty gets the default name.
    QString value = configValue(name);
    if (value.trimmed().isEmpty())
        value = QStringLiteral("USER");
    // No RANDFILE: openssl seeds itself from the system, and a seed file named
    // in the home would be written back at exit through whatever link the
    // home's owner put there, with root's rights when run as root.
    return QStringLiteral("[req]\n"
                          "default_bits = 2048\n"
                          "distinguished_name = req_distinguished_name\n"
                          "prompt = no\n"
                          "\n"
                          "[ req_distinguished_name ]\n"
                          "CN = ")
           + value + QLatin1Char('\n');
}

bool CertificateHandler::generateCsr(const QString &name)
{
    if (m_csrGenerated) {
        m_logger->log(QStringLiteral("Already have a CSR generated, returning true."));
        return true;
    }
    if (!writeCertConfig(name))
        return false;
    // A half-made key must not stay behind a failed attempt.
    if (!runOpenSslReq() || !checkCsrFiles()) {
        removeWorkingFiles();
        return false;
    }
    m_csrGenerated = true;
    return true;
}

bool CertificateHandler::writeCertConfig(const QString &name)
{
    WorkingFile file(workingFile(ConfigFile));
    if (m_certDir.isEmpty() || !file.create() || !file.write(makeCertConfigText(name).toUtf8()) || !file.close()) {
        m_logger->log(QStringLiteral("Unable to create the CSR creation configuration file.  Is your ") + m_certDir
                      + QStringLiteral(" directory writable?"));
        return false;
    }
    return true;
}

// The key openssl writes is owner-only, whatever the session's umask is.
bool CertificateHandler::runOpenSslReq()
{
    const bool ran = OpenSslCommand::run({QStringLiteral("req"), QStringLiteral("-nodes"), QStringLiteral("-new"),
                                          QStringLiteral("-keyout"), workingFile(KeyFile), QStringLiteral("-out"),
                                          workingFile(CsrFile), QStringLiteral("-days"), QStringLiteral("365"),
                                          QStringLiteral("-config"), workingFile(ConfigFile)});
    if (!ran)
        m_logger->log(QStringLiteral("Unable to generate CSR by calling OpenSSL.  Does OpenSSL exist?  Is ") + m_certDir
                      + QStringLiteral(" writable?"));
    return ran;
}

bool CertificateHandler::checkCsrFiles()
{
    if (!QFileInfo(workingFile(CsrFile)).isReadable()) {
        m_logger->log(QStringLiteral("user.csr file was not created by OpenSSL!!"));
        return false;
    }
    if (!QFileInfo(workingFile(KeyFile)).isReadable()) {
        m_logger->log(QStringLiteral("user.key file was not created by OpenSSL!!"));
        return false;
    }
    return true;
}

QString CertificateHandler::getCsr()
{
    return readWorkingFile(CsrFile,
                           "Unable to return the CSR data.  A CSR hasn't been created yet!  (Did you call generateCsr()?)",
                           "Unable to open the CSR data file!");
}

QString CertificateHandler::getPrivateKey()
{
    return readWorkingFile(KeyFile,
                           "Unable to return the key data.  A CSR hasn't been created yet!  (Did you call generateCsr()?)",
                           "Unable to open the key data file!");
}

QString CertificateHandler::readWorkingFile(const char *name, const char *notMadeMessage,
                                            const char *unreadableMessage)
{
    if (!m_csrGenerated) {
        m_logger->log(QString::fromLatin1(notMadeMessage));
        return QString();
    }
    QFile file(workingFile(name));
    if (!file.open(QIODevice::ReadOnly)) {
        m_logger->log(QString::fromLatin1(unreadableMessage));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void CertificateHandler::removeWorkingFiles()
{
    for (const char *name : {KeyFile, CsrFile, ConfigFile})
        QFile::remove(workingFile(name));
}

QString CertificateHandler::workingFile(const char *name) const
{
    return m_certDir + QLatin1Char('/') + QLatin1String(name);
}
