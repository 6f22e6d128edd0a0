#pragma once

#include <QMap>
#include <QString>

class Logger;

// Reads a small key=value file (session.properties, resources.properties) once,
// at construction, and answers lookups by key afterwards. The key is the text
// before the first "=", the value the text up to the second "=" (or to the end of
// the line, newline included). Nothing is trimmed or unquoted.
class PropertiesReader
{
public:
    PropertiesReader(Logger *logger, const QString &fileName);

    // The stored value, or an empty text when the key is absent.
    QString getValue(const QString &key) const;
    QString getValueByNumber(int key) const;

private:
    void readFile();

    Logger *m_logger;
    QString m_fileName;
    QMap<QString, QString> m_values;
};
