#pragma once

#include <QObject>
#include <QString>

class Logger;
class NicData;
class OsReleaseInfo;

// Describes this machine to the enrollment server and to the variable
// expansion: operating system, hardware, network adapters and the two ids the
// machine reports under. Empty until gather() runs.
class HardwareConfig : public QObject
{
    Q_OBJECT

public:
    explicit HardwareConfig(Logger *logger);
    // Reads the fixed system files below another root directory; tests use it.
    HardwareConfig(Logger *logger, const QString &systemRoot);
    ~HardwareConfig() override;

    // Refreshes the whole description. Runs on the configuration-loading thread.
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
    OsReleaseInfo *m_osRelease = nullptr;
    NicData *m_nicData = nullptr;
};
