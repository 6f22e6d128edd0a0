#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class HardwareConfig;
class Logger;
class XMLConfigParser;

// The state of one run of the wizard: the chosen network, profile and device,
// the credentials, what the settings engine found and did, and the identifiers
// of the run. One instance lives for the whole process; pages, workers and
// settings share it without a lock and rely on the order of the wizard (a
// worker's writes are read by the GUI only after the worker has finished).
//
// Fields without accessors are read and written directly by their users.
class Configuration : public QObject
{
    Q_OBJECT

public:
    explicit Configuration(Logger *logger);
    ~Configuration() override;

    int getNetworkIndex() const { return m_networkIndex; }
    void setNetworkIndex(int index) { m_networkIndex = index; }
    int getProfileIndex() const { return m_profileIndex; }
    void setProfileIndex(int index) { m_profileIndex = index; }
    QString getUserName() const { return m_userName; }
    void setUserName(const QString &name) { m_userName = name; }
    QString getPassword() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString getDevicePath() const { return m_devicePath; }
    void setDevicePath(const QString &path) { m_devicePath = path; }
    QString getInterfaceType() const { return m_interfaceType; }
    void setInterfaceType(const QString &type) { m_interfaceType = type; }
    bool getShowHiddenNetworks() const { return m_showHiddenNetworks; }
    void setShowHiddenNetworks(bool show) { m_showHiddenNetworks = show; }
    QString getNewConnectionPath() const;
    void setNewConnectionPath(const QString &path);
    bool getKeyringValid() const { return m_keyringValid; }
    void setKeyringValid(bool valid) { m_keyringValid = valid; }

    // The value of an option by id: the chosen profile first, then the chosen
    // network item, then the document. An empty value counts as absent.
    QString lookupOption(XMLConfigParser *parser, const QString &id) const;

    // The distribution's name and version, read from the release files on first
    // need by any reader and kept; tried again while the files cannot be read.
    QString getOsName();
    QString getOsVersion();
    // The version as the number that selects NetworkManager's interface
    // generation: a text that is not a number counts as 0.
    float getReleaseNumber();

    QString m_devicePath;
    QString m_interfaceType;
    QString m_userName;
    QString m_password;
    int m_networkIndex = -1;
    int m_profileIndex = -1;
    bool m_showHiddenNetworks = false;
    bool m_updateCredentialsOnly = false;
    bool m_usesPsk = false;
    int m_ipRetryCount = 0;
    bool m_validationSkipped = false;
    QString m_connectedWarning;
    QString m_osName;
    QString m_osVersion;
    QString m_computerName;
    QString m_ssid;
    bool m_keyringValid = false;
    QString m_clientId;
    QString m_sessionId;
    QString m_connectionUuid;
    int m_migrate = 0;
    QString m_clientCertificatePath;
    QString m_privateKeyPath;
    QString m_privateKeyPassword;
    QString m_caCertificatePath;
    HardwareConfig *m_hardwareConfig = nullptr;
    Logger *m_logger = nullptr;

private:
    void loadOsRelease();

    // The new connection's path is written by the settings worker and by the
    // configuration page's new-connection hand-shake, possibly at once.
    mutable QMutex m_newConnectionPathMutex;
    QString m_newConnectionPath;
    QMutex m_osReleaseMutex;
};
