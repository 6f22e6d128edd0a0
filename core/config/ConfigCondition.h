#pragma once

#include "core/OsReleaseInfo.h"

#include <QString>

class DeviceKinds;
class Logger;

// One "condition" element of a profile: a key ("OS", "VERSION", "TYPE"), an
// operator and the value to compare the machine with.
//
// evaluate() and its parts answer 1 when the condition holds, 0 when it does
// not (or the release files cannot be read) and -1 when it cannot be decided
// (unknown key, operator or value, or a version that is not a number). Every
// evaluation reads the release file; a TYPE condition asks NetworkManager
// afresh unless it is given the DeviceKinds of the caller's whole pass.
class ConfigCondition
{
public:
    // "OS" and "VERSION" read the release from releaseFiles.
    explicit ConfigCondition(Logger *logger, const OsReleaseInfo::Files &releaseFiles = OsReleaseInfo::Files())
        : m_logger(logger), m_releaseFiles(releaseFiles)
    {
    }

    QString getKey() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    QString getOperator() const { return m_operator; }
    void setOperator(const QString &op) { m_operator = op; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

    int evaluate(DeviceKinds *known = nullptr) const;
    int evaluateOs() const;
    int evaluateVersion() const;
    int evaluateType(DeviceKinds *known = nullptr) const;

private:
    bool readRelease(QString *name, QString *version) const;
    void log(const QString &text) const;

    QString m_key;
    QString m_operator;
    QString m_value;
    Logger *m_logger; // not owned
    OsReleaseInfo::Files m_releaseFiles;
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(ConfigCondition, Q_RELOCATABLE_TYPE);
