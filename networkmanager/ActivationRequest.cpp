/*
 * Puts one D-Bus question at a time to NetworkManager and moves on from the event loop, by an
 * answer or by the end of a pause. start() sends a request; answered() either reports success or
 * starts the pause, and pauseOver() then sends again, looks the connection up first, or reports
 * failure. The step still due is held in m_pending or m_pause, so clearing these two halts the
 * whole cycle. The deactivation call is kept outside them, and a later start() or stop() does not
 * drop its answer.
 */
#include "networkmanager/ActivationRequest.h"

#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace {

// 31 requests in all: the first and one after each of 30 refusals.
constexpr int MaxRefusals = 30;
// Look-ups follow refusals 5, 10, 15, 20, 25 and 30, so the last one still serves the 31st
// request.
constexpr int LookUpEvery = 5;
constexpr int DefaultPauseMs = 1000;

} // namespace

ActivationRequest::ActivationRequest(Logger *logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
    // One refusal must lead to one new request; a repeating timer would fire again while that
    // request is still waiting for its answer.
    m_pause.setSingleShot(true);
    m_pause.setInterval(DefaultPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &ActivationRequest::pauseOver);
}

ActivationRequest::~ActivationRequest()
{
    dropPending();
}

void ActivationRequest::setPauseMs(int milliseconds)
{
    m_pause.setInterval(milliseconds);
}

void ActivationRequest::setCallTimeoutMs(int milliseconds)
{
    m_callTimeoutMs = milliseconds;
}

void ActivationRequest::start(Configuration *configuration)
{
    // Comes first so that an answer or pause left from an earlier start cannot be counted in this
    // one.
    stop();
    m_configuration = configuration;
    m_refusals = 0;
    m_activeConnection.clear();
    send();
}

void ActivationRequest::stop()
{
    // The path of an accepted attempt is kept here, so deactivate() can still end that attempt
    // after a stop().
    m_pause.stop();
    dropPending();
}

void ActivationRequest::deactivate()
{
    stop();
    // Taking the path out of the member makes a second call find it empty and send nothing.
    const QString active = std::exchange(m_activeConnection, QString());
    if (active.isEmpty())
        return;
    logTo(m_logger, QStringLiteral("Ending the attempt.  Deactivating : ") + active);
    QDBusMessage message = QDBusMessage::createMethodCall(NmDBus::NmService, NmDBus::NmPath, NmDBus::NmInterface,
                                                          QStringLiteral("DeactivateConnection"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(active))});
    // The answer is only logged; a request deleted with its asker is dropped.
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message, m_callTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        // The watcher is still emitting its signal here, so it may only be deleted later.
        reply->deleteLater();
        if (reply->isError())
            logTo(m_logger, QStringLiteral("Could not deactivate the attempt : ") + reply->error().message());
    });
}

void ActivationRequest::dropPending()
{
    // Deleting the watcher keeps its answer from arriving, but does not recall the message:
    // NetworkManager may still act on a request already sent. Deleting null does nothing.
    delete m_pending;
    m_pending = nullptr;
}

void ActivationRequest::send()
{
    const QString connection = m_configuration->getNewConnectionPath();
    const QString device = m_configuration->getDevicePath();
    logTo(m_logger, QStringLiteral("Issuing connect request..  Connect path : ") + connection);
    logTo(m_logger, QStringLiteral("Using device : ") + device);
    QDBusMessage message = QDBusMessage::createMethodCall(NmDBus::NmService, NmDBus::NmPath, NmDBus::NmInterface,
                                                          QStringLiteral("ActivateConnection"));
    // The paths are wrapped because D-Bus tells object paths from plain strings, and the method
    // takes three object paths. The last, "/", names no particular access point and leaves that
    // choice to NetworkManager.
    message.setArguments({QVariant::fromValue(QDBusObjectPath(connection)),
                          QVariant::fromValue(QDBusObjectPath(device)),
                          QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    // Nothing is overwritten here: start() has dropped the previous watcher, and the answer
    // handlers clear the member before a new request is sent.
    m_pending = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message, m_callTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &ActivationRequest::answered);
}

void ActivationRequest::answered(QDBusPendingCallWatcher *answer)
{
    answer->deleteLater();
    // Cleared before anything is emitted: a receiver of finished() may call stop(), which would
    // otherwise delete the watcher in the middle of its own signal.
    m_pending = nullptr;
    if (!answer->isError()) {
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        // Stored before finished() is emitted, so that a receiver can call deactivate() at once.
        m_activeConnection = reply.value().path();
        logTo(m_logger, QStringLiteral("Request to start connection was a success."));
        emit finished(true);
        return;
    }
    logTo(m_logger, QStringLiteral("Error : ") + answer->error().message() + QStringLiteral("   Name : ")
                        + answer->error().name());
    SystemUtils().ensureNmApplet(m_logger);
    m_pause.start();
}

void ActivationRequest::pauseOver()
{
    // A refusal is counted when its pause is over, not when it arrives. After the 30th the count
    // is 30 and one more request goes out; after that one is refused it is 31, which is no
    // multiple of 5, so finished(false) follows without a look-up.
    ++m_refusals;
    // Captures nothing but the object, because a copy of it outlives this function while a look-up
    // is under way.
    const auto sendAgain = [this] {
        if (m_refusals <= MaxRefusals)
            send();
        else
            emit finished(false);
    };
    if (m_refusals % LookUpEvery != 0) {
        sendAgain();
        return;
    }
    logTo(m_logger, QStringLiteral("nm-applet error while trying to connect.  Will scan for correct network to use."));
    lookUp(sendAgain);
}

void ActivationRequest::lookUpByUuid(Configuration *configuration)
{
    // Also ends a running series of activation requests, whose finished() is then not emitted.
    stop();
    m_configuration = configuration;
    lookUp([this] { emit lookedUp(); });
}

void ActivationRequest::lookUp(std::function<void()> then)
{
    const QString uuid = m_configuration->getConnectionUuid();
    logTo(m_logger, QStringLiteral("Looking for connection with UUID of : ") + uuid);
    QDBusMessage message = QDBusMessage::createMethodCall(NmDBus::NmService, NmDBus::SettingsPath09,
                                                          NmDBus::SettingsInterface09,
                                                          QStringLiteral("GetConnectionByUuid"));
    message.setArguments({uuid});
    m_pending = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message, m_callTimeoutMs), this);
    // The continuation is stored in the connection to the watcher, so dropping the watcher drops
    // it uncalled: a stop() during a look-up leads to no new request and no lookedUp().
    connect(m_pending, &QDBusPendingCallWatcher::finished, this,
            [this, then = std::move(then)](QDBusPendingCallWatcher *answer) { lookUpAnswered(answer, then); });
}

void ActivationRequest::lookUpAnswered(QDBusPendingCallWatcher *answer, const std::function<void()> &then)
{
    answer->deleteLater();
    m_pending = nullptr;
    const QDBusPendingReply<QDBusObjectPath> reply = *answer;
    // A failed look-up leaves the session's path as it was and is not the end: the next request
    // tries the old path again.
    if (reply.isError()) {
        logTo(m_logger, QStringLiteral("Error finding new connection!  Error was : ") + reply.error().message()
                            + QStringLiteral("   Name : ") + reply.error().name());
    } else {
        logTo(m_logger, QStringLiteral("Result : ") + reply.value().path());
        m_configuration->setNewConnectionPath(reply.value().path());
    }
    // Has to come last: it may send the next request, which uses the path stored above and puts
    // its own watcher in m_pending.
    then();
}
