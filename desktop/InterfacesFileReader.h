#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Logger;

// The interface names that the system's interfaces file claims on "auto" and
// "iface" lines. Words are split at single spaces only, as the file's own
// tools write them; only the second word of such a line is read.
class InterfacesFileReader
{
public:
    static constexpr const char *DefaultPath = "/etc/network/interfaces";

    explicit InterfacesFileReader(Logger *logger, const QString &path = QString::fromLatin1(DefaultPath));

    // 0 when the file was read, -1 when it could not be opened.
    int load();
    // Reads one line; the line is changed in place.
    void parseLine(QByteArray &line);
    // Exact and case-sensitive.
    bool contains(const QString &name) const;

private:
    QString m_path;
    QStringList m_interfaces;
    Logger *m_logger;
};
