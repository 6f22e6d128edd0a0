/*
 * Cuts certificates out of a server answer by searching for text markers, and leaves all real
 * parsing to the openssl command. A PEM block goes straight into m_certificates, while a PKCS#7
 * block goes through a work file, openssl and loadCertificateFile() before it ends up in the same
 * list. The list only grows, and the indexes used by the query methods are positions in it, so an
 * answer has to be added before certificates are asked for.
 */
#include "server/AdaptCertificates.h"

#include "core/Logger.h"
#include "server/OpenSslCommand.h"

#include <QFile>

namespace {

const QLatin1String CertBegin("-----BEGIN CERTIFICATE-----");
const QLatin1String CertEnd("-----END CERTIFICATE-----");
const QLatin1String Pkcs7Begin("-----BEGIN PKCS7-----");
const QLatin1String Pkcs7End("-----END PKCS7-----");
const QLatin1String IdentityOpen("<identity>");
const QLatin1String IdentityClose("</identity>");

// These names are fixed within the working directory, so two objects working in the same directory
// at once would overwrite each other's files.
const char TempCert[] = "tempcert";
const char OutData[] = "outdata";
const char Pkcs7Data[] = "temppkcs7data";
const char TmpCerts[] = "tmpcerts";

// The block from the first begin marker up to and including the first end
// marker after it; empty when either is missing.
QString firstBlock(const QString &text, QLatin1String begin, QLatin1String end)
{
    const qsizetype b = text.indexOf(begin);
    if (b < 0)
        return QString();
    // Searching from the begin marker keeps a stray end marker earlier in the text from being
    // paired with it.
    const qsizetype e = text.indexOf(end, b);
    if (e < 0)
        return QString();
    return text.mid(b, e - b + end.size());
}

} // namespace

AdaptCertificates::AdaptCertificates(Logger *logger, const QString &workDir)
    : m_workDir(workDir), m_logger(logger)
{
}

QString AdaptCertificates::getIdentity(const QString &answer)
{
    const qsizetype open = answer.indexOf(IdentityOpen);
    if (open < 0) {
        m_logger->log(QStringLiteral("Identity tag not found."));
        return QString();
    }
    const qsizetype close = answer.indexOf(IdentityClose);
    if (close < 0) {
        m_logger->log(QStringLiteral("Closing identity tag not found.  XML data may be bad."));
        return QString();
    }
    // A closing tag before the opening one gives everything after the opening tag.
    const qsizetype start = open + IdentityOpen.size();
    // For "<identity>bob</identity>", open is 0, start is 10 and close is 13, so three characters,
    // "bob", are taken. A length of -1 makes mid() run to the end of the text.
    return answer.mid(start, close >= start ? close - start : -1);
}

bool AdaptCertificates::addPemCertificates(const QString &answer)
{
    const qsizetype begin = answer.indexOf(CertBegin);
    if (begin < 0) {
        m_logger->log(QStringLiteral("Unable to find PEM header in stream!"));
        return false;
    }
    if (answer.indexOf(CertEnd, begin) < 0) {
        m_logger->log(QStringLiteral("Unable to find PEM footer in stream!"));
        return false;
    }
    // Both markers were found above, so the block cannot be empty here. Further certificates in
    // the same answer are ignored.
    return addCertificate(firstBlock(answer, CertBegin, CertEnd));
}

// The block must begin exactly with the marker, without leading blanks, but blanks or line breaks
// after the end marker are accepted and stored with it.
bool AdaptCertificates::addCertificate(const QString &block)
{
    if (!block.startsWith(CertBegin)) {
        m_logger->log(QStringLiteral("PEM header not found."));
        return false;
    }
    if (!block.trimmed().endsWith(CertEnd)) {
        m_logger->log(QStringLiteral("PEM footer not found."));
        return false;
    }
    m_certificates.append(block);
    return true;
}

bool AdaptCertificates::addPkcs7Certificates(const QString &answer)
{
    const qsizetype begin = answer.indexOf(Pkcs7Begin);
    if (begin < 0) {
        m_logger->log(QStringLiteral("Unable to find PKCS#7 header in stream."));
        return false;
    }
    if (answer.indexOf(Pkcs7End, begin) < 0) {
        m_logger->log(QStringLiteral("Unable to find PKCS#7 footer in stream."));
        return false;
    }
    return convertPkcs7(firstBlock(answer, Pkcs7Begin, Pkcs7End));
}

bool AdaptCertificates::convertPkcs7(const QString &block)
{
    if (!block.startsWith(Pkcs7Begin)) {
        m_logger->log(QStringLiteral("PKCS#7 header not found."));
        return false;
    }
    if (!block.trimmed().endsWith(Pkcs7End)) {
        m_logger->log(QStringLiteral("PKCS#7 footer not found."));
        return false;
    }
    if (!writeWorkFile(Pkcs7Data, block + QLatin1Char('\n'))) {
        m_logger->log(QStringLiteral("Unable to store PKCS#7 data to temporary file."));
        return false;
    }
    // openssl reads the stored block and writes every certificate it holds as PEM text to
    // tmpcerts, which loadCertificateFile() then reads.
    const bool converted = OpenSslCommand::run({QStringLiteral("pkcs7"), QStringLiteral("-print_certs"),
                                                QStringLiteral("-outform"), QStringLiteral("PEM"),
                                                QStringLiteral("-in"), workFile(Pkcs7Data), QStringLiteral("-out"),
                                                workFile(TmpCerts)});
    if (!converted) {
        m_logger->log(QStringLiteral("Unable to convert certificate from PKCS#7 to PEM."));
        QFile::remove(workFile(Pkcs7Data));
        QFile::remove(workFile(TmpCerts));
        return false;
    }
    // Loading has to come before the removal of tmpcerts, and its result is kept so that both
    // files are removed whether or not it succeeded.
    const bool loaded = loadCertificateFile();
    QFile::remove(workFile(TmpCerts));
    QFile::remove(workFile(Pkcs7Data));
    return loaded;
}

// Every certificate of the file, in the order openssl printed them; text
// between them (openssl's subject and issuer lines) is dropped. A begin
// marker without an end marker after it ends the list.
bool AdaptCertificates::loadCertificateFile()
{
    QFile file(workFile(TmpCerts));
    if (!file.open(QIODevice::ReadOnly)) {
        m_logger->log(QStringLiteral("Unable to open ") + m_workDir
                      + QStringLiteral("/tmpcerts.  The file may not exist, or we may not have rights to read it."));
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // The step searches again from begin, which the body has moved past the end marker. Without
    // that move the same block would be found forever.
    for (qsizetype begin = text.indexOf(CertBegin); begin >= 0; begin = text.indexOf(CertBegin, begin)) {
        const qsizetype end = text.indexOf(CertEnd, begin);
        if (end < 0) {
            m_logger->log(QStringLiteral("PEM footer not found."));
            break;
        }
        m_certificates.append(text.mid(begin, end - begin + CertEnd.size()));
        begin = end + CertEnd.size();
    }
    // True means that the file could be read, not that it held a certificate; blocks added before
    // a missing footer stay in the list.
    return true;
}

QString AdaptCertificates::getCertificate(int index)
{
    if (index < 0) {
        m_logger->log(QStringLiteral("Certificate not found!  Index < 0."));
        return QString();
    }
    // An index past the end gives an empty string without a log entry, unlike a negative one.
    return m_certificates.value(index);
}

// Writes the certificate to a file, has openssl print it as text and searches that text. False
// also covers the cases where the file or openssl failed, so it means "not shown to be a CA".
bool AdaptCertificates::isCaCertificate(int index)
{
    if (!writeWorkFile(TempCert, m_certificates.value(index) + QLatin1Char('\n'))) {
        m_logger->log(QStringLiteral("Unable to create /tmp/tempcert!  Do you have rights?"));
        return false;
    }
    const bool printed = OpenSslCommand::run({QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("PEM"),
                                              QStringLiteral("-in"), workFile(TempCert), QStringLiteral("-text"),
                                              QStringLiteral("-noout")},
                                             QByteArray(), workFile(OutData));
    QFile::remove(workFile(TempCert));
    if (!printed) {
        m_logger->log(QStringLiteral("Unable to call openssl to parse certificate data."));
        QFile::remove(workFile(OutData));
        return false;
    }
    QFile output(workFile(OutData));
    if (!output.open(QIODevice::ReadOnly)) {
        m_logger->log(QStringLiteral("Unable to open ") + m_workDir + QStringLiteral("/outdata!"));
        return false;
    }
    // The text comes from the Basic Constraints extension; a certificate without that extension
    // counts as not a CA's.
    const bool isCa = output.readAll().contains("CA:TRUE");
    output.remove();
    return isCa;
}

// Runs openssl once per certificate until one is not a CA's, so the list's order decides: for CA,
// user, user the result is 1.
int AdaptCertificates::findUserCertificate()
{
    for (int i = 0; i < m_certificates.size(); ++i) {
        if (!isCaCertificate(i))
            return i;
    }
    return -1;
}

QString AdaptCertificates::workFile(const char *name) const
{
    return m_workDir + QLatin1Char('/') + QLatin1String(name);
}

bool AdaptCertificates::writeWorkFile(const char *name, const QString &text)
{
    QFile file(workFile(name));
    // Truncating drops whatever an earlier use left under the name. write() returns -1 on failure,
    // so writing zero bytes still counts as success.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}
