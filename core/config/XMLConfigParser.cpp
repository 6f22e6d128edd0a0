#include "core/config/XMLConfigParser.h"

#include "core/ConfigChecksum.h"
#include "core/ContentDigestGuess.h"
#include "core/Logger.h"
#include "core/config/SaxParser.h"

#include <QBuffer>
#include <QFile>

XMLConfigParser::XMLConfigParser(Logger *logger, const OsReleaseInfo::Files &releaseFiles)
    : m_logger(logger), m_releaseFiles(releaseFiles)
{
}

// A file that cannot be opened is read as an empty document, so it fails in the
// XML reader like an empty file and leaves the same kind of log lines.
//
// The file is read whole, once: the checksum test needs the same bytes and the
// place of the content element in them, and is computed here while both are at
// hand rather than by reading the file again.
bool XMLConfigParser::parse(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    m_parseFileFound = file.exists();
    m_parseErrorLine = m_parseErrorColumn = 0;
    m_parsedPath.clear();
    m_parsedFileChecksum.clear();
    m_parsedFileChecksumGuessed = false;
    m_parseFileRead = file.open(QIODevice::ReadOnly);
    if (m_parseFileRead) {
        bytes = file.readAll();
        file.close();
        m_parsedPath = path;
    }
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);

    ContentDigestGuess digest(bytes);
    SaxParser handler(this, m_logger);
    if (!handler.parse(&input)) {
        m_parseErrorLine = handler.errorLine();
        m_parseErrorColumn = handler.errorColumn();
        m_logger->log(QStringLiteral("Unable to parse the configuration."));
        return false;
    }
    m_parsedFileChecksum = computeContentChecksum(bytes, handler.contentSpan(), &digest);
    m_parsedFileChecksumGuessed = digest.digestWasGuessed();
    return true;
}

QStringList XMLConfigParser::getNetworkItemNames() const
{
    QStringList names;
    for (const NetworkItem &item : m_networkItems)
        names.append(item.getName());
    return names;
}

QStringList XMLConfigParser::getNetworkItemDescriptions() const
{
    QStringList descriptions;
    for (const NetworkItem &item : m_networkItems)
        descriptions.append(item.getDescription());
    return descriptions;
}

QList<bool> XMLConfigParser::getNetworkItemHiddenFlags() const
{
    QList<bool> flags;
    for (const NetworkItem &item : m_networkItems)
        flags.append(item.getIsHidden());
    return flags;
}
