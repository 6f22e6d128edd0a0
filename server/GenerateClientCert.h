#pragma once

#include "networkmanager/settings/SettingsBase.h"
#include "server/Callback.h"

#include <QString>

#include <memory>

#include <sys/types.h>

class AdaptCertificates;
class CertificateHandler;
class Http;

// The client-certificate setting of EAP-TLS profiles. Its fix makes a new key
// and certificate request, posts the request to the enrollment URL the setting
// names (offering the user's credentials when the server asks for a login),
// stores the user's certificate (PEM and DER) and the key, encrypted with a
// generated password, in ~/.certificates, and leaves the paths and the
// password where the connection writer picks them up. check() passes once that
// has happened in this run.
//
// The exchange is synchronous: fix() returns after the answer has been handled.
class GenerateClientCert : public SettingsBase, public Callback
{
    Q_OBJECT

public:
    // How long the enrollment request may take in all before it counts as
    // unanswered, and the pause before trying again after an unknown network
    // error. Tests shorten both.
    struct Timing
    {
        int requestDeadlineMs = 60000;
        int retryPauseMs = 3000;
    };

    GenerateClientCert(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                       ConnectionSettings *connectionSettings);
    GenerateClientCert(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser, Configuration *configuration,
                       ConnectionSettings *connectionSettings, const Timing &timing);
    ~GenerateClientCert() override;

    bool check() override;
    void fix() override;
    bool canFix() override;
    int getErrorCode() override;
    QString getErrorText() override;

    // File names for a network item's name: blanks become "_", and "/" and NUL
    // are dropped so that the files stay inside the certificate directory.
    static QString certificateFileStem(const QString &networkName);

public slots:
    void httpSessionDone() override;

private:
    void requestCertificate();
    QString formData(const QString &parameters);
    void storeCertificate();
    static bool writeFile(const QString &path, const QByteArray &content, mode_t mode);
    static QByteArray readWorkingFile(const QString &path);
    void fail(const QString &logLine, const QString &errorText);
    static QString networkErrorText(int error);

    Timing m_timing;
    std::unique_ptr<Http> m_http;
    std::unique_ptr<CertificateHandler> m_certHandler;
    std::unique_ptr<AdaptCertificates> m_certificates;
    QString m_errorText;
    QString m_certDir;
    int m_retryCount;
    int m_errorCode;
    bool m_retryRequested;
};
