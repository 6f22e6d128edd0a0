#pragma once

#include <QByteArray>
#include <QString>

class Logger;

// Whether NetworkManager currently knows an access point with the SSID the
// settings wrote, for a network that goes on to authentication only where it
// can be reached. No scan is asked for: the list is what NetworkManager
// already knows. Every access point is read and logged, also after a match.
class SsidScan
{
public:
    explicit SsidScan(Logger *logger);

    // False, with the reason logged, for a device path that is no object
    // path, a device that lists no access points, or no match.
    bool isVisible(const QString &devicePath, const QString &ssid) const;

    // An access point's Ssid bytes name the network when the bytes up to the
    // first NUL, read as Latin-1, equal it exactly.
    static bool namesNetwork(QByteArray ssidBytes, const QString &ssid);

private:
    void log(const QString &text) const;

    Logger *m_logger; // not owned
};
