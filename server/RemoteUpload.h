#pragma once

#include "server/Http.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class Configuration;
class HardwareConfig;
class Logger;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// Reports to the enrollment server: one ClientApi message per call, posted as
// the form field xmlData to the server's upload script. The call returns at
// once; finished() follows when the exchange is over, and getStatusCode() then
// holds the HTTP status (0 when no response came). An exchange that is not
// over by its deadline, or whose answer grows past MaxAnswerBytes, is
// abandoned and ends as one that got no response.
//
// One message at a time: a new message abandons the one still running.
class RemoteUpload : public QObject
{
    Q_OBJECT

public:
    // The start of the authorization tokens the enrollment server hands out;
    // a user name "Enrollment-..." with such a password reports as its own key.
    static const QString AuthorizationTokenPrefix;
    // An upload is held to the same limits as any other request to a server:
    // how long it may take in all (unless the constructor is told otherwise)
    // and the largest answer listened to (its body is never read).
    static constexpr int DefaultDeadlineMs = Http::DefaultDeadlineMs;
    static constexpr qint64 MaxAnswerBytes = Http::MaxAnswerBytes;
    static constexpr qint64 ReadBufferBytes = Http::ReadBufferBytes;

    RemoteUpload(QWidget *parent, Logger *logger, int deadlineMs = DefaultDeadlineMs);
    ~RemoteUpload() override;

    void sendStatus(const QString &user, const QString &password, const QString &sid, const QString &key,
                    const QString &clientId, const QString &sessionId, int status, const QString &url);
    void uploadLog(Logger *source, const QString &user, const QString &password, const QString &sid,
                   const QString &key, const QString &clientId, const QString &sessionId, const QString &comment,
                   const QString &url);
    void sendInitialData(const QString &user, const QString &password, const QString &sid, const QString &key,
                         const QString &clientId, const QString &sessionId, bool withSessionUpdate,
                         Configuration *configuration, HardwareConfig *hardware, const QString &url);

    int getStatusCode() const { return m_statusCode; }
    // Whether a message is under way (sent, finished() not yet emitted).
    bool isRunning() const { return m_reply != nullptr; }

    // The opening tag of a message, with every inserted value XML-escaped.
    static QString makeClientApiTag(const QString &user, const QString &password, const QString &sid,
                                    const QString &key, const QString &clientId, const QString &sessionId);

signals:
    void finished();

private slots:
    void done(QNetworkReply *reply);
    void deadlinePassed();
    void checkAnswerSize(qint64 received, qint64 total);
    void dropAnswer();

private:
    void openConnection();
    void post(const QString &url, const QString &message);
    void abandon();
    void abandonTooLarge();
    void log(const QString &text) const;

    Logger *m_logger;
    QNetworkAccessManager *m_http = nullptr;
    int m_statusCode = 0;
    int m_deadlineMs;
    QTimer m_deadline;
    // The exchange under way; null once it is over.
    QNetworkReply *m_reply = nullptr;
    bool m_abandoned = false;
    // How much of its answer has arrived (and been dropped).
    qint64 m_answerBytes = 0;
};
