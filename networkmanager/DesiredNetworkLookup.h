#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Configuration;
class ConnectionSettings;
class Logger;
class QDBusMessage;
class QDBusPendingCallWatcher;
class XMLConfigParser;

// Whether the connection live on the session's chosen device is the one the
// chosen profile names, asked without blocking: the questions of
// NetworkManager::isConnectedToDesiredNetwork, each sent when the answer to
// the one before has arrived, each answer judged by the same LiveConnectionRule
// with the same log lines, the verdict given by answered().
// A window can go on drawing meanwhile. Deleting the object, or starting a
// new look-up, drops every answer still due.
class DesiredNetworkLookup : public QObject
{
    Q_OBJECT

public:
    DesiredNetworkLookup(Logger *logger, QObject *parent);
    ~DesiredNetworkLookup() override;

    // configuration and parser must outlive the look-up.
    void start(Configuration *configuration, XMLConfigParser *parser);

signals:
    void answered(bool desired);

private:
    using Step = void (DesiredNetworkLookup::*)(const QDBusMessage &reply);

    void ask(const QString &path, const QString &interface, const QString &property, Step next);
    void send(const QDBusMessage &message, Step next);
    void activeConnectionsRead(const QDBusMessage &reply);
    void lookAtNextConnection();
    void devicesRead(const QDBusMessage &reply);
    void connectionRead(const QDBusMessage &reply);
    void settingsRead(const QDBusMessage &reply);
    void finish(const ConnectionSettings *live);

    Logger *m_logger;
    Configuration *m_configuration = nullptr;
    XMLConfigParser *m_parser = nullptr;
    QDBusPendingCallWatcher *m_pending = nullptr;
    QStringList m_activeConnections;
    int m_next = 0;
};
