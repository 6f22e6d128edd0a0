#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A certificate authority for tests, driven through the real openssl command:
// signs certificate requests as an enrollment server would and packs
// certificates into PKCS#7. It makes its own key and self-signed certificate,
// or uses a given pair (the authority an authenticator trusts).
class TestCa
{
public:
    // A new authority with this common name.
    explicit TestCa(const QString &commonName = QStringLiteral("Test Enrollment CA"));
    // An existing authority: its PEM certificate and key files.
    TestCa(const QString &certificatePath, const QString &keyPath);

    bool isValid() const { return m_valid; }
    QString certificatePath() const { return m_certificatePath; }
    QString keyPath() const { return m_keyPath; }
    QByteArray certificate() const;

    // A user certificate (CA:FALSE, client authentication) for the PEM
    // request; empty when openssl refused it.
    QByteArray sign(const QByteArray &csr);
    // A key and request of our own, signed: a user certificate without the
    // code under test.
    QByteArray issueUserCertificate(const QString &commonName);
    // The PEM certificates as one PEM PKCS#7 block.
    QByteArray pkcs7(const QList<QByteArray> &certificates);

    // The subject line openssl prints for a PEM request or certificate
    // ("subject=CN = alice").
    static QString subjectOf(const QByteArray &pem, bool isRequest);

    // Runs openssl with the arguments and the input; true on exit status 0.
    static bool runOpenssl(const QStringList &arguments, const QByteArray &input = QByteArray(),
                           QByteArray *output = nullptr);

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_certificatePath;
    QString m_keyPath;
    bool m_valid = false;
    int m_serial = 0;
};
