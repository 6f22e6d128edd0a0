#pragma once

#include <QString>

// One entry of a GConf dump: its key (relative to the dump's base), its schema
// key and its value as the dump writes it (an int stays a decimal text, a bool
// "true" or "false").
class GConfEntry
{
public:
    QString getKey() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    QString getSchemaKey() const { return m_schemaKey; }
    void setSchemaKey(const QString &schemaKey) { m_schemaKey = schemaKey; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

private:
    QString m_key = QStringLiteral("");
    QString m_schemaKey = QStringLiteral("");
    QString m_value = QStringLiteral("");
};
