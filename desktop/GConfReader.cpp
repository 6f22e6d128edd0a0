/*
 * Opens a dump, has a parser fill this object's entry list, and logs one general message when
 * either step fails.
 */
#include "desktop/GConfReader.h"

#include "core/Logger.h"
#include "desktop/GConfSimpleParser.h"

#include <QFile>

GConfReader::GConfReader(Logger *logger) : m_logger(logger) {}

bool GConfReader::parse(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    return parse(&file);
}

bool GConfReader::parse(QIODevice *input)
{
    // The parser appends, so a second parse would add to the first one's entries.
    GConfSimpleParser parser(this, m_logger);
    if (!parser.parse(input))
        return failed();
    return true;
}

bool GConfReader::failed()
{
    m_logger->log(QStringLiteral("Unable to parse the configuration."));
    return false;
}
