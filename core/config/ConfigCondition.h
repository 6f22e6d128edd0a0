#pragma once

#include <QString>

class Logger;

// One "condition" element of a profile: a key ("OS", "VERSION", "TYPE"), an
// operator and the value to compare the machine with. Whether it holds for this
// machine is decided elsewhere; the record only carries the three texts.
class ConfigCondition
{
public:
    explicit ConfigCondition(Logger *logger) : m_logger(logger) {}

    QString getKey() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    QString getOperator() const { return m_operator; }
    void setOperator(const QString &op) { m_operator = op; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

private:
    QString m_key;
    QString m_operator;
    QString m_value;
    [[maybe_unused]] Logger *m_logger; // not owned; for the evaluation against the machine
};
