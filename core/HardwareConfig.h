#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Logger;
class NicData;
class OsReleaseInfo;

// Describes this machine to the enrollment server and to the variable
// expansion: operating system, hardware, network adapters with their wireless
// capabilities, and the client and session ids the machine reports under.
// Empty until gather() runs; gather() runs on a thread the configuration-loading
// thread starts beside its own work and waits for, the getters on the GUI
// thread once the loading thread has finished.
class HardwareConfig : public QObject
{
    Q_OBJECT

public:
    explicit HardwareConfig(Logger *logger);
    // Reads the fixed system files (release files, /sys/class/dmi/id, /proc,
    // the D-Bus machine id) below another root directory; tests use it.
    HardwareConfig(Logger *logger, const QString &systemRoot);
    ~HardwareConfig() override;

    // Refreshes the whole description: a new adapter inventory, then the
    // system information.
    void gather();

    QString getClientId();
    QString getSessionId();
    QString getOsXml() const;
    QString getNicXml() const;
    QString getMacAddress(const QString &interfaceName) const;
    QString getOsFamily() const { return QStringLiteral("Linux"); }

    QString getManufacturer() const { return m_manufacturer; }
    QString getModel() const { return m_model; }
    QString getCpuModel() const { return m_cpuModel; }
    QString getMemory() const { return m_memory; }
    int getBits() const { return m_bits; }

private:
    void gatherSystemInfo();
    int detectBits();
    QString readManufacturer();
    QString readModel();
    QString readCpuModel();
    int countCpuCores();
    QString readMemory();
    void readNicCapabilities();
    void readCapabilitiesByIwlist(const QString &interfaceName, quint32 *encryption, quint32 *authentication);

    QString systemPath(const char *path) const;

    QString m_clientId;
    QString m_sessionId;
    QString m_osName;
    QString m_osFamily;
    QString m_osVersion;
    int m_bits = 0;
    QString m_manufacturer;
    QString m_model;
    QString m_cpuModel;
    int m_cpuCores = 0;
    QString m_memory;
    Logger *m_logger;
    QString m_systemRoot;
    std::unique_ptr<OsReleaseInfo> m_osRelease;
    std::unique_ptr<NicData> m_nicData;
};
