/*
 * Runs each certificate operation as a separate openssl process and keeps the helper files in the
 * object's temporary directory. Either constructor settles the certificate and key paths that
 * signing later reads. A user certificate of our own starts as a fresh request and then takes the
 * same signing path as a request from outside.
 */
#include "support/TestCa.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>

bool TestCa::runOpenssl(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    QProcess openssl;
    // Error text goes to the test's own stderr, so the captured output holds only the result.
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(30000))
        return false;
    openssl.write(input);
    // This gives openssl its end of file; a command reading standard input would otherwise wait
    // until the timeout.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000))
        return false;
    if (output)
        *output = openssl.readAllStandardOutput();
    return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

TestCa::TestCa(const QString &commonName)
{
    m_certificatePath = file(QStringLiteral("ca.pem"));
    m_keyPath = file(QStringLiteral("ca.key"));
    QFile extensions(file(QStringLiteral("ca.ext")));
    m_valid = m_dir.isValid() && extensions.open(QIODevice::WriteOnly)
              && extensions.write("[ca]\nbasicConstraints=critical,CA:TRUE\n") > 0;
    extensions.close();
    // The key is left unencrypted (-nodes), so signing later needs no passphrase.
    m_valid = m_valid
              && runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", m_keyPath, "-out", m_certificatePath, "-subj", "/CN=" + commonName, "-days",
                             "2", "-config", extensions.fileName(), "-extensions", "ca"});
}

TestCa::TestCa(const QString &certificatePath, const QString &keyPath)
    : m_certificatePath(certificatePath), m_keyPath(keyPath)
{
    m_valid = m_dir.isValid() && QFile::exists(certificatePath) && QFile::exists(keyPath);
}

QByteArray TestCa::certificate() const
{
    return readFile(m_certificatePath);
}

QByteArray TestCa::sign(const QByteArray &csr)
{
    const QString extensions = file(QStringLiteral("user.ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)
        || ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n") < 0)
        return QByteArray();
    ext.close();
    QByteArray certificate;
    // The serial is raised before use: the first certificate gets 1001, the next 1002, and a
    // refused request uses up its number too.
    if (!runOpenssl({"x509", "-req", "-CA", m_certificatePath, "-CAkey", m_keyPath, "-set_serial",
                     QString::number(++m_serial + 1000), "-days", "2", "-extfile", extensions},
                    csr, &certificate))
        return QByteArray();
    return certificate;
}

QByteArray TestCa::issueUserCertificate(const QString &commonName)
{
    QByteArray csr;
    // Without -out the request goes to standard output and so into csr. The key file has a fixed
    // name, so the next call replaces it.
    if (!runOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     file(QStringLiteral("other.key")), "-subj", "/CN=" + commonName},
                    QByteArray(), &csr))
        return QByteArray();
    return sign(csr);
}

QByteArray TestCa::pkcs7(const QList<QByteArray> &certificates)
{
    QStringList arguments = {"crl2pkcs7", "-nocrl"};
    // Each part file closes, and so is flushed, at the end of its iteration, before openssl opens
    // it.
    for (int i = 0; i < certificates.size(); ++i) {
        QFile part(file(QStringLiteral("part%1.pem").arg(i)));
        if (!part.open(QIODevice::WriteOnly) || part.write(certificates[i]) < 0)
            return QByteArray();
        arguments << "-certfile" << part.fileName();
    }
    QByteArray block;
    return runOpenssl(arguments, QByteArray(), &block) ? block : QByteArray();
}

QString TestCa::subjectOf(const QByteArray &pem, bool isRequest)
{
    QByteArray subject;
    runOpenssl({isRequest ? "req" : "x509", "-noout", "-subject", "-nameopt", "utf8"}, pem, &subject);
    return QString::fromUtf8(subject).trimmed();
}
