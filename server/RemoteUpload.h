#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Configuration;
class HardwareConfig;
class Logger;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// Reports to the enrollment server: one ClientApi message per call, posted as
// the form field xmlData to the server's upload script. The call returns at
// once; finished() follows when the exchange is over, and getStatusCode() then
// holds the HTTP status (0 when no response came).
//
// One message at a time: a new message abandons the one still running.
class RemoteUpload : public QObject
{
    Q_OBJECT

public:
    // The start of the authorization tokens the enrollment server hands out;
    // a user name "Enrollment-..." with such a password reports as its own key.
    static const QString AuthorizationTokenPrefix;

    RemoteUpload(QWidget *parent, Logger *logger);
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

    // The opening tag of a message, with every inserted value XML-escaped.
    static QString makeClientApiTag(const QString &user, const QString &password, const QString &sid,
                                    const QString &key, const QString &clientId, const QString &sessionId);

signals:
    void finished();

private slots:
    void done(QNetworkReply *reply);

private:
    void openConnection();
    void post(const QString &url, const QString &message);
    void log(const QString &text) const;

    Logger *m_logger;
    QNetworkAccessManager *m_http = nullptr;
    int m_statusCode = 0;
};
