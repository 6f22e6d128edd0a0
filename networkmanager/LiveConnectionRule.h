#pragma once

#include <QString>
#include <QStringList>

class Configuration;
class ConnectionSettings;
class Logger;
class XMLConfigParser;

// Whether the connection live on the session's chosen device is the one the
// chosen profile names, decided step by step, each step with its log lines.
// Both walks of NetworkManager's active connections take every decision
// here: the blocking one (SystemUtils::getLiveConnectionSettings and
// NetworkManager::isConnectedToDesiredNetwork) and the asynchronous
// DesiredNetworkLookup, so that a change reaches both.
class LiveConnectionRule
{
public:
    // A null logger keeps the rule silent.
    explicit LiveConnectionRule(Logger *logger);

    // Without a session state there is no chosen device and no chosen profile
    // to compare with.
    bool canCompare(const Configuration *configuration) const;

    // Whether an active connection with these devices runs on the chosen
    // device. Only its first device says where it runs.
    bool runsOnDevice(const QStringList &devices, const QString &devicePath) const;

    // Whether the saved connection behind a matching active connection can be
    // asked for its settings: an unreadable Connection property reads as an
    // empty path, and the walk goes on with the next active connection.
    bool canAskForSettings(const QString &connectionPath) const;

    // The connection name the chosen profile asks for; empty when it names none.
    static QString desiredName(const Configuration *configuration, const XMLConfigParser *parser);

    // The verdict on the live connection found (null when none was): its id
    // must equal the desired name exactly.
    bool isDesired(const ConnectionSettings *live, const QString &desiredName) const;

private:
    void log(const QString &text) const;

    Logger *m_logger; // not owned
};
