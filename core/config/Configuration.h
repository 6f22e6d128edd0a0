#pragma once

#include "core/OsReleaseInfo.h"
#include "networkmanager/NmDBus.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceSnapshot;
class HardwareConfig;
class Logger;
class XMLConfigParser;

// The state of one run of the wizard: the chosen network, profile and device,
// the credentials, what the settings engine found and did, and the identifiers
// of the run. One instance lives for the whole process.
//
// Shared between threads, guarded by m_mutex and reached only through the
// accessors:
//  - written by the loading thread: the network and profile indexes, the
//    device path and the interface type;
//  - written by the settings worker: the SSID, whether the connection carries
//    a pre-shared key, its uuid, the keyring flag, the new connection's path
//    (also written by the configuration page's hand-shake), the user name
//    (enrollment may replace it) and the network's secrets;
//  - written by the GUI and read by the settings worker: the password and the
//    credential-update flag.
// The release fields and the computer name are guarded by m_releaseMutex: any
// thread may fill them on first need. Not shared: the show-hidden flag and the
// public fields belong to the GUI thread; the hardware description is set
// once, before any worker starts.
class Configuration : public QObject
{
    Q_OBJECT

public:
    // The release is read from releaseFiles (the system's by default), the
    // same files the profile conditions read.
    explicit Configuration(Logger *logger, const OsReleaseInfo::Files &releaseFiles = OsReleaseInfo::Files());
    ~Configuration() override;

    // Choosing another network or profile drops the secrets of the one before.
    int getNetworkIndex() const;
    void setNetworkIndex(int index);
    int getProfileIndex() const;
    void setProfileIndex(int index);
    QString getUserName() const;
    void setUserName(const QString &name);
    QString getPassword() const;
    void setPassword(const QString &password);
    QString getDevicePath() const;
    void setDevicePath(const QString &path);
    QString getInterfaceType() const;
    void setInterfaceType(const QString &type);
    bool getShowHiddenNetworks() const { return m_showHiddenNetworks; }
    void setShowHiddenNetworks(bool show) { m_showHiddenNetworks = show; }
    QString getNewConnectionPath() const;
    void setNewConnectionPath(const QString &path);
    bool getKeyringValid() const;
    void setKeyringValid(bool valid);
    bool getUpdateCredentialsOnly() const;
    void setUpdateCredentialsOnly(bool updateOnly);
    bool getUsesPsk() const;
    void setUsesPsk(bool usesPsk);
    // The connection authenticates with 802.1X (an EAP method is set).
    bool getUsesDot1x() const;
    void setUsesDot1x(bool usesDot1x);
    QString getConnectionUuid() const;
    void setConnectionUuid(const QString &uuid);
    QString getSsid() const;
    void setSsid(const QString &ssid);

    // The user name and password as one pair, for the uploads.
    struct Credentials
    {
        QString userName;
        QString password;
    };
    Credentials getCredentials() const;

    // What the chosen network's settings produced: its trusted root, the
    // enrolled client certificate, its key and the key's password. They belong
    // to the network and profile chosen when they were set, and are dropped as
    // soon as another network or profile is chosen.
    struct NetworkSecrets
    {
        QString caCertificatePath;
        QString clientCertificatePath;
        QString privateKeyPath;
        QString privateKeyPassword;
    };
    NetworkSecrets getNetworkSecrets() const;
    void setCaCertificatePath(const QString &path);
    void setPrivateKeyPassword(const QString &password);
    void setClientCertificate(const QString &certificatePath, const QString &privateKeyPath);

    // The values the support file shows, taken together. The password is not
    // part of it.
    struct Snapshot
    {
        QString computerName;
        QString devicePath;
        QString interfaceType;
        QString userName;
        QString connectionPath;
        QString osVersion;
        QString osName;
        QString connectedWarning;
        bool validationSkipped = false;
        int ipRetryCount = 0;
        bool usesPsk = false;
        bool updateCredentialsOnly = false;
        bool showHiddenNetworks = false;
        QString ssid;
    };
    // Called on the GUI thread, which owns the public fields.
    Snapshot snapshot();

    // The value of an option by id: the chosen profile first, then the chosen
    // network item, then the document. An empty value counts as absent.
    QString lookupOption(XMLConfigParser *parser, const QString &id) const;

    // The distribution's name and version, read from the release files on first
    // need by any reader and kept; tried again while the files cannot be read.
    // A value set before that is kept.
    QString getOsName();
    QString getOsVersion();
    void setOsName(const QString &name);
    void setOsVersion(const QString &version);
    // The version as the number that selects NetworkManager's interface
    // generation: a text that is not a number counts as 0.
    float getReleaseNumber();
    // The machine's host name; the variable expansion fills it on first need.
    QString getComputerName() const;
    void setComputerName(const QString &name);

    // Device queries. Each asks NetworkManager afresh over the system bus,
    // unless given the DeviceSnapshot of the caller's whole pass (a
    // configuration load); kinds are NetworkManager device types, 1 Ethernet
    // and 2 Wi-Fi ("1" and "2" as text). When NetworkManager cannot be asked
    // they find nothing.
    int countDevicesOfType(uint type, DeviceSnapshot *seen = nullptr);
    bool hasWirelessDevice(DeviceSnapshot *seen = nullptr)
    {
        return countDevicesOfType(NmDBus::DeviceTypeWifi, seen) > 0;
    }
    bool hasWiredDevice(DeviceSnapshot *seen = nullptr)
    {
        return countDevicesOfType(NmDBus::DeviceTypeEthernet, seen) > 0;
    }
    // The interface name of the device at m_devicePath.
    QString getInterfaceName();
    // The device's NetworkManager type; -1 for an empty path, 0 when unreadable.
    int getDeviceType(const QString &devicePath, DeviceSnapshot *seen = nullptr);
    QStringList getInterfaceNames(const QString &kind);
    QStringList getDevicePathsOfType(const QString &kind, DeviceSnapshot *seen = nullptr);
    // Makes the device with that interface name the chosen one (m_devicePath,
    // m_interfaceType "1", "2" or "0"); nothing changes when none has it.
    void selectInterface(const QString &interfaceName);

    // One entry of a network's "subnets" attribute: the address with only its
    // top mask bits kept, and that mask.
    struct Subnet
    {
        quint32 value;
        quint32 mask;
    };

    // The devices of the kind (decimal text; 5 accepts any device type) that
    // best fit the network: those with link; among several, those with a
    // usable IPv4 address; among several of those, the ones inside one of the
    // subnets (all of them when none is).
    QStringList autodetectDevices(const QString &subnets, const QString &kind, DeviceSnapshot *seen = nullptr);
    // The well-formed entries of a "subnets" text ("a.b.c.d/n;..."); the others
    // are logged and skipped.
    QList<Subnet> parseSubnets(const QString &subnets) const;

    // The GUI thread's alone.
    int m_ipRetryCount = 0;
    // Until when the supplicant may still hold the network after refused
    // credentials; the activation after a change of credentials waits for it.
    QDeadlineTimer m_credentialsHold = QDeadlineTimer(0);
    bool m_validationSkipped = false;
    QString m_connectedWarning;
    QString m_clientId;
    QString m_sessionId;
    int m_migrate = 0;
    // Set once at start, before any worker runs.
    HardwareConfig *m_hardwareConfig = nullptr;
    Logger *m_logger = nullptr;

protected:
    // The IPv4 address of the device's interface in host byte order, 0 for
    // none. Tests stand in for the machine's interfaces here.
    virtual quint32 readIp4Address(const QString &devicePath);

private:
    // Fills the release fields while m_releaseMutex is held.
    void loadOsReleaseLocked();
    void log(const QString &text) const;
    QStringList devicesOfKind(const QString &kind, bool paths, const QString &noListMessage, DeviceSnapshot *seen);

    // Clears the network's secrets when the chosen network or profile is no
    // longer the one they were made for; m_mutex is held.
    void dropSecretsOfOtherNetworkLocked();

    // Guards the fields below up to m_releaseMutex.
    mutable QMutex m_mutex;
    int m_networkIndex = -1;
    int m_profileIndex = -1;
    QString m_devicePath;
    QString m_interfaceType;
    QString m_userName;
    QString m_password;
    bool m_updateCredentialsOnly = false;
    bool m_usesPsk = false;
    bool m_usesDot1x = false;
    // Usable until the older generation's check after a GConf write finds
    // otherwise: the newer generation never uses the keyring, and a failure
    // there must not be blamed on it.
    bool m_keyringValid = true;
    QString m_ssid;
    QString m_connectionUuid;
    QString m_newConnectionPath;
    NetworkSecrets m_secrets;
    // The network and profile m_secrets were made for.
    int m_secretsNetworkIndex = -1;
    int m_secretsProfileIndex = -1;

    bool m_showHiddenNetworks = false;

    // The release and the computer name, filled lazily by any thread.
    mutable QMutex m_releaseMutex;
    OsReleaseInfo::Files m_releaseFiles;
    QString m_osName;
    QString m_osVersion;
    QString m_computerName;
};
