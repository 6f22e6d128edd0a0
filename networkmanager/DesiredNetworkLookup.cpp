/*
 * Walks NetworkManager's active connections over the system bus as a chain of asynchronous
 * questions: the list itself, then an entry's devices, the path of its saved connection and that
 * connection's settings. A step receives one reply and either asks the next question or moves
 * m_next on to the following entry. The first entry whose settings can be read ends the walk, as
 * does the end of the list. m_pending holds the one question in flight, which is how an outdated
 * answer is recognised.
 */
#include "networkmanager/DesiredNetworkLookup.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/LiveConnectionRule.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString ActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

// An object path list property arrives still marshalled; an unreadable or
// missing one counts as empty, as the typed proxies read it.
QStringList pathList(const QVariant &value)
{
    QList<QDBusObjectPath> paths;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        paths = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    QStringList result;
    for (const QDBusObjectPath &path : paths)
        result << path.path();
    return result;
}

// The value a property read answered with; invalid for an error.
QVariant propertyValue(const QDBusMessage &reply)
{
    // The value sits one level below the first argument, because a property read answers with a
    // variant wrapped around it. An error reply has arguments too, its message text, so the reply
    // type is tested as well as the list.
    const QList<QVariant> arguments = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || arguments.isEmpty())
        return QVariant();
    return arguments.first().value<QDBusVariant>().variant();
}

} // namespace

DesiredNetworkLookup::DesiredNetworkLookup(Logger *logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

DesiredNetworkLookup::~DesiredNetworkLookup()
{
    delete m_pending;
}

void DesiredNetworkLookup::start(Configuration *configuration, XMLConfigParser *parser)
{
    // The old question goes before the state its step would use is replaced.
    delete m_pending;
    m_pending = nullptr;
    m_configuration = configuration;
    m_parser = parser;
    // Without a session state the verdict is emitted before start() returns, so answered() must be
    // connected beforehand. Past this point the steps use m_configuration unchecked; a null parser
    // is let through and gives an empty desired name.
    if (!LiveConnectionRule(m_logger).canCompare(configuration)) {
        emit answered(false);
        return;
    }
    ask(NmDBus::NmPath, NmDBus::NmInterface, QStringLiteral("ActiveConnections"),
        &DesiredNetworkLookup::activeConnectionsRead);
}

void DesiredNetworkLookup::ask(const QString &path, const QString &interface, const QString &property, Step next)
{
    send(NmDBus::propertyRead(NmDBus::NmService, path, interface, property), next);
}

// One question at a time; the answer of a question that was dropped meanwhile
// (a new start) never reaches a step.
void DesiredNetworkLookup::send(const QDBusMessage &message, Step next)
{
    m_pending = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this, next](QDBusPendingCallWatcher *answer) {
        // Deleted later, not at once, because the watcher is the sender of the signal being
        // handled.
        answer->deleteLater();
        if (answer != m_pending)
            return;
        // Cleared before the step runs, since the step may send the next question and store its
        // watcher here. Clearing it afterwards would make that next answer look dropped.
        m_pending = nullptr;
        (this->*next)(answer->reply());
    });
}

void DesiredNetworkLookup::activeConnectionsRead(const QDBusMessage &reply)
{
    // A failed read gives an empty list, so the look-up then ends with a negative verdict and not
    // with an error of its own.
    m_activeConnections = pathList(propertyValue(reply));
    m_next = 0;
    logTo(m_logger, "Looking at " + QString::number(m_activeConnections.size()) + " connection(s).");
    lookAtNextConnection();
}

void DesiredNetworkLookup::lookAtNextConnection()
{
    if (m_next >= m_activeConnections.size()) {
        finish(nullptr);
        return;
    }
    ask(m_activeConnections.at(m_next), ActiveInterface, QStringLiteral("Devices"),
        &DesiredNetworkLookup::devicesRead);
}

void DesiredNetworkLookup::devicesRead(const QDBusMessage &reply)
{
    const QStringList devices = pathList(propertyValue(reply));
    if (!LiveConnectionRule(m_logger).runsOnDevice(devices, m_configuration->getDevicePath())) {
        ++m_next;
        lookAtNextConnection();
        return;
    }
    // m_next has not moved, so this asks the same entry whose devices have just matched.
    ask(m_activeConnections.at(m_next), ActiveInterface, QStringLiteral("Connection"),
        &DesiredNetworkLookup::connectionRead);
}

void DesiredNetworkLookup::connectionRead(const QDBusMessage &reply)
{
    const QString connectionPath = propertyValue(reply).value<QDBusObjectPath>().path();
    if (!LiveConnectionRule(m_logger).canAskForSettings(connectionPath)) {
        ++m_next;
        lookAtNextConnection();
        return;
    }
    send(NetworkManager::settingsRequest(connectionPath, true, m_configuration->getReleaseNumber()),
         &DesiredNetworkLookup::settingsRead);
}

void DesiredNetworkLookup::settingsRead(const QDBusMessage &reply)
{
    ConnectionSettings settings;
    // The record lives on the stack, which is enough because finish() reads it before returning
    // and emits only a bool. A reply that can't be read sends the walk on to the next entry.
    if (NetworkManager(m_logger).readSettingsReply(reply, &settings)) {
        finish(&settings);
        return;
    }
    ++m_next;
    lookAtNextConnection();
}

void DesiredNetworkLookup::finish(const ConnectionSettings *live)
{
    emit answered(
        LiveConnectionRule(m_logger).isDesired(live, LiveConnectionRule::desiredName(m_configuration, m_parser)));
}
