#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>

// Installs the network's trusted root CA certificate: writes the configured
// PEM text to ~/.certificates/<network>-CA.pem, converts it to DER with the
// openssl command and points the connection's CA certificate at the result.
// Further root CAs of the same run are appended to the PEM file, which the
// connection then uses instead. Certificates already installed in this run
// (same fingerprint text) are skipped.
class LinuxTrustedRootCASetting : public SettingsBase
{
public:
    LinuxTrustedRootCASetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                              Configuration *configuration, ConnectionSettings *connectionSettings);

    bool check() override;
    void fix() override;
    bool canFix() override;

    // Writes the path's owner and the owner's permission bits to the log.
    void logPathPermissions(const QString &path);

    // The file-name stem for a network: one path component, whatever the name
    // holds, so certificates always land inside ~/.certificates.
    static QString certificateFileStem(const QString &networkName);

private:
    bool installCertificate();
    QString networkName() const;
    bool makeCertificateDirectory(const QString &directory);
    bool writePemFile(const QString &pemPath);
    bool convertToDer(const QString &pemPath, const QString &derPath);

    bool m_done;
};
