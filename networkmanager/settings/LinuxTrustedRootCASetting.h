#pragma once

#include "networkmanager/settings/SettingsBase.h"

#include <QString>

class HomeFolder;

// Installs the network's trusted root CA certificate: writes the configured
// PEM text to ~/.certificates/<network>-CA.pem, converts it to DER with the
// openssl command and points the connection's CA certificate at the result.
// The program may run as root with the user's home: the files are reached
// through HomeFolder, and a link on the way fails the setting; the folder and
// the files belong to the home's owner, whose own later runs replace them.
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
    bool writePemFile(const HomeFolder &certificates, const QString &pemName, const QString &pemPath);
    bool convertToDer(const HomeFolder &certificates, const QString &pemName, const QString &derName,
                      const QString &pemPath, const QString &derPath);

    bool m_done;
};
