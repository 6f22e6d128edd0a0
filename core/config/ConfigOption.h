#pragma once

#include <QList>
#include <QString>

// One "option" element: a numbered text or value of the configuration, at the
// level of the document, a network item or a profile. Ids are texts of digits
// and are looked up as texts.
class ConfigOption
{
public:
    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

private:
    QString m_id;
    QString m_value;
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(ConfigOption, Q_RELOCATABLE_TYPE);

// The value of the first option whose id equals the given one exactly; an
// option present with an empty value is a match like any other. Empty when none.
QString findOptionValue(const QList<ConfigOption> &options, const QString &id);
