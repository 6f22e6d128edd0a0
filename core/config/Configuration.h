#pragma once

#include "core/OsReleaseInfo.h"
#include "networkmanager/NmDBus.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class HardwareConfig;
class Logger;
class XMLConfigParser;

// The state of one run of the wizard: the chosen network, profile and device,
// the credentials, what the settings engine found and did, and the identifiers
// of the run. One instance lives for the whole process.
//
// Shared between threads, and guarded: the new connection's path (the settings
// worker and the configuration page's hand-shake may write it at once), and the
// distribution's name and version and the computer name (filled on first need
// by whichever thread asks first: the loading thread, the settings worker or
// the GUI). Everything else is shared without a lock and relies on the order
// of the wizard: a worker's writes are read by the GUI only after the worker
// has finished, and the GUI writes nothing a running worker reads.
//
// Fields without accessors are read and written directly by their users.
class Configuration : public QObject
{
    Q_OBJECT

public:
    // The release is read from releaseFiles (the system's by default), the
    // same files the profile conditions read.
    explicit Configuration(Logger *logger, const OsReleaseInfo::Files &releaseFiles = OsReleaseInfo::Files());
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

    // Device queries. Each asks NetworkManager afresh over the system bus;
    // kinds are NetworkManager device types, 1 Ethernet and 2 Wi-Fi ("1" and
    // "2" as text). When NetworkManager cannot be asked they find nothing.
    int countDevicesOfType(uint type);
    bool hasWirelessDevice() { return countDevicesOfType(NmDBus::DeviceTypeWifi) > 0; }
    bool hasWiredDevice() { return countDevicesOfType(NmDBus::DeviceTypeEthernet) > 0; }
    // The interface name of the device at m_devicePath.
    QString getInterfaceName();
    // The device's NetworkManager type; -1 for an empty path, 0 when unreadable.
    int getDeviceType(const QString &devicePath);
    QStringList getInterfaceNames(const QString &kind);
    QStringList getDevicePathsOfType(const QString &kind);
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
    QStringList autodetectDevices(const QString &subnets, const QString &kind);
    // The well-formed entries of a "subnets" text ("a.b.c.d/n;..."); the others
    // are logged and skipped.
    QList<Subnet> parseSubnets(const QString &subnets) const;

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

protected:
    // The IPv4 address of the device's interface in host byte order, 0 for
    // none. Tests stand in for the machine's interfaces here.
    virtual quint32 readIp4Address(const QString &devicePath);

private:
    // Fills the release fields while m_releaseMutex is held.
    void loadOsReleaseLocked();
    void log(const QString &text) const;
    QStringList devicesOfKind(const QString &kind, bool paths, const QString &noListMessage);

    // The new connection's path is written by the settings worker and by the
    // configuration page's new-connection hand-shake, possibly at once.
    mutable QMutex m_newConnectionPathMutex;
    QString m_newConnectionPath;

    // The release and the computer name, filled lazily by any thread.
    mutable QMutex m_releaseMutex;
    OsReleaseInfo::Files m_releaseFiles;
    QString m_osName;
    QString m_osVersion;
    QString m_computerName;
};
