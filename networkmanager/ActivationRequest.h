#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class Configuration;
class Logger;
class QDBusPendingCallWatcher;

// Asks the newer NetworkManager generation to activate the session's new
// connection on its device, without blocking. A refused request is sent
// again after a pause, 31 requests at most; after every fifth refusal the
// connection is first looked up again by its uuid, since it may have been
// saved again under another path. Both paths are read from the session for
// every request. finished() says whether NetworkManager accepted a request
// or refused the last one. Each question waits CallTimeoutMs at most for its
// answer: one NetworkManager never answers counts as refused. Stopping,
// deleting or starting again drops every answer and pause still due.
// deactivate() also ends the attempt NetworkManager accepted, so that nothing
// it decides about that attempt afterwards reaches the device.
class ActivationRequest : public QObject
{
    Q_OBJECT

public:
    // NetworkManager answers an activation at once and does the work
    // afterwards; the bus's own 25 s would leave the window waiting.
    static constexpr int CallTimeoutMs = 5000;

    ActivationRequest(Logger *logger, QObject *parent);
    ~ActivationRequest() override;

    // Tests shorten the pause after a refusal (one second) and the wait for
    // an answer.
    void setPauseMs(int milliseconds);
    void setCallTimeoutMs(int milliseconds);

    // configuration must outlive the requests. The first request goes out
    // at once.
    void start(Configuration *configuration);
    void stop();
    // Stops, and asks NetworkManager to deactivate the active connection the
    // accepted request made, without waiting for the answer. Nothing to do
    // when no request of this start was accepted.
    void deactivate();
    // The look-up by uuid alone: the path found replaces the session's;
    // lookedUp() follows whatever NetworkManager answered.
    void lookUpByUuid(Configuration *configuration);

signals:
    void finished(bool accepted);
    void lookedUp();

private:
    void send();
    void answered(QDBusPendingCallWatcher *answer);
    void pauseOver();
    void lookUp(std::function<void()> then);
    void lookUpAnswered(QDBusPendingCallWatcher *answer, const std::function<void()> &then);
    void dropPending();

    Logger *m_logger;
    Configuration *m_configuration = nullptr;
    QTimer m_pause;
    int m_callTimeoutMs = CallTimeoutMs;
    int m_refusals = 0;
    // The active connection NetworkManager made of the accepted request.
    QString m_activeConnection;
    // The one question out at a time: an activation request or a look-up.
    QDBusPendingCallWatcher *m_pending = nullptr;
};
