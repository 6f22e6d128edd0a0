#include "core/HardwareConfig.h"

#include "core/Logger.h"
#include "core/OsReleaseInfo.h"

HardwareConfig::HardwareConfig(Logger *logger)
    : HardwareConfig(logger, QString())
{
}

HardwareConfig::HardwareConfig(Logger *logger, const QString &systemRoot)
    : m_logger(logger), m_systemRoot(systemRoot)
{
}

HardwareConfig::~HardwareConfig()
{
    delete m_osRelease;
}

void HardwareConfig::gather()
{
}

QString HardwareConfig::getClientId()
{
    return m_clientId;
}

QString HardwareConfig::getSessionId()
{
    return m_sessionId;
}

QString HardwareConfig::getOsXml() const
{
    return QString();
}

QString HardwareConfig::getNicXml() const
{
    return QString();
}

QString HardwareConfig::getMacAddress(const QString &) const
{
    return QString();
}
