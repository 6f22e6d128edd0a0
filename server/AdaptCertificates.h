#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Logger;

// Turns the enrollment server's answer into a list of PEM certificates and
// tells the user's certificate from those of authorities (openssl prints
// "CA:TRUE" for the latter). A PEM answer gives its first certificate; a
// PKCS#7 answer is unpacked with openssl. Also carries the user's private key
// text from the request maker to the certificate store. Temporary files go to
// the working directory and are removed after use.
class AdaptCertificates : public QObject
{
    Q_OBJECT

public:
    AdaptCertificates(Logger *logger, const QString &workDir);

    void setPrivateKey(const QString &key) { m_privateKey = key; }
    QString getPrivateKey() const { return m_privateKey; }

    // The text of the answer's <identity> element; empty when it has none.
    QString getIdentity(const QString &answer);

    bool addPemCertificates(const QString &answer);
    bool addPkcs7Certificates(const QString &answer);
    bool addCertificate(const QString &block);
    bool convertPkcs7(const QString &block);
    bool loadCertificateFile();

    int count() const { return m_certificates.size(); }
    QString getCertificate(int index);
    bool isCaCertificate(int index);
    // The index of the first certificate that is not a CA's; -1 when none is.
    int findUserCertificate();

private:
    QString workFile(const char *name) const;
    bool writeWorkFile(const char *name, const QString &text);

    QStringList m_certificates;
    QString m_privateKey;
    QString m_workDir;
    Logger *m_logger;
};
