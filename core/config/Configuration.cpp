#include "core/config/Configuration.h"

#include "core/OsReleaseInfo.h"
#include "core/config/XMLConfigParser.h"

#include <QMutexLocker>

Configuration::Configuration(Logger *logger) : m_logger(logger) {}

Configuration::~Configuration() = default;

QString Configuration::getNewConnectionPath() const
{
    QMutexLocker lock(&m_newConnectionPathMutex);
    return m_newConnectionPath;
}

void Configuration::setNewConnectionPath(const QString &path)
{
    QMutexLocker lock(&m_newConnectionPathMutex);
    m_newConnectionPath = path;
}

QString Configuration::lookupOption(XMLConfigParser *parser, const QString &id) const
{
    const bool haveItem = m_networkIndex >= 0 && m_networkIndex < parser->getNetworkItemCount();
    if (haveItem) {
        const NetworkItem item = parser->getNetworkItem(m_networkIndex);
        if (m_profileIndex >= 0 && m_profileIndex < item.getProfileCount()) {
            const QString value = item.getProfile(m_profileIndex).getOptionValue(id);
            if (!value.isEmpty())
                return value;
        }
        const QString value = item.getOptionValue(id);
        if (!value.isEmpty())
            return value;
    }
    return parser->getOptionValue(id);
}

QString Configuration::getOsName()
{
    loadOsRelease();
    return m_osName;
}

QString Configuration::getOsVersion()
{
    loadOsRelease();
    return m_osVersion;
}

float Configuration::getReleaseNumber()
{
    return getOsVersion().toFloat();
}

// Every reader of the release number goes through here, so it never depends on
// which part of the wizard happened to ask first.
void Configuration::loadOsRelease()
{
    QMutexLocker lock(&m_osReleaseMutex);
    if (!m_osName.isEmpty() && !m_osVersion.isEmpty())
        return;
    OsReleaseInfo info(m_logger);
    if (!info.read())
        return;
    if (m_osName.isEmpty())
        m_osName = QString::fromLatin1(info.getName());
    if (m_osVersion.isEmpty())
        m_osVersion = QString::fromLatin1(info.getVersion());
}
