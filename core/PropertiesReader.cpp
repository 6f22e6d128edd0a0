#include "core/PropertiesReader.h"

#include "core/Logger.h"

#include <QFile>

PropertiesReader::PropertiesReader(Logger *logger, const QString &fileName)
    : m_logger(logger)
    , m_fileName(fileName)
{
    readFile();
}

QString PropertiesReader::getValue(const QString &key) const
{
    m_logger->log("Looking for resource with key of '" + key + "'.");
    return m_values.value(key);
}

QString PropertiesReader::getValueByNumber(int key) const
{
    return getValue(QString::number(key));
}

void PropertiesReader::readFile()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_logger->log("Unable to open resources file '" + m_fileName + "'.\n");
        return;
    }
    // Each line is read whole, however long: cutting it into pieces would store
    // the tail of a long value as a line of its own (and log it).
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine());
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 1) {
            m_logger->log("Resource : " + line + " has no value.");
            continue;
        }
        // The value is not logged: it may be a password.
        m_logger->log("Resource : " + parts[0]);
        m_values.insert(parts[0], parts[1]);
    }
}
