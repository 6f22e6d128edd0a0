#pragma once

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>

class Callback;
class Logger;
class QAuthenticator;
class QEventLoop;
class QNetworkAccessManager;
class QNetworkCookieJar;

// The one web client for ad-hoc requests (registration call, connectivity
// validation, server time, certificate request). Start one request, then learn
// of its answer by downloadDone(), by the Callback, or by a waiting operation,
// and read the outcome through the accessors.
//
// No request waits for ever: one that has no complete answer when the
// deadline passes is abandoned (TimeoutError), and so is one whose answer
// grows past MaxAnswerBytes (UnknownContentError); either ends as unanswered,
// with status -1 and no result. The answer is taken as it arrives, and the
// network layer holds no more than ReadBufferBytes of it ahead, so an answer
// without a length (chunked, or ended by closing) costs no more memory than
// one that announces its size.
//
// One request at a time: a new request replaces the access manager, so the
// previous one must have finished. Used only by the thread that made it.
class Http : public QObject
{
    Q_OBJECT

public:
    // How long a request may take in all, answer included, unless the
    // constructor is given another deadline.
    static constexpr int DefaultDeadlineMs = 30000;
    // The largest answer taken; a server that sends more is not listened to.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    // How much of an answer the network layer may hold before it is taken.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // How much of an answer goes to the log.
    static constexpr int LoggedAnswerChars = 1024;

    explicit Http(Logger *logger, int deadlineMs = DefaultDeadlineMs);
    ~Http() override;

    // Each returns true once the request has been handed to the network layer.
    bool get(const QString &url);
    bool getWithCredentials(const QString &url, const QString &user, const QString &password);
    bool getWithCookies(const QString &url, const QString &cookies);
    bool getWithCookiesAndCredentials(const QString &url, const QString &cookies, const QString &user,
                                      const QString &password);
    bool post(const QString &url, const QString &data);
    bool postWithCredentials(const QString &url, const QString &data, const QString &user,
                             const QString &password);
    bool postWithCookies(const QString &url, const QString &data, const QString &cookies);
    bool postWithCookiesAndCredentials(const QString &url, const QString &data, const QString &user,
                                       const QString &password, const QString &cookies);
    // Start the request and return once its answer has been handled.
    bool getAndWait(const QString &url);
    bool postAndWait(const QString &url, const QString &data);
    bool postWithCredentialsAndWait(const QString &url, const QString &data, const QString &user,
                                    const QString &password);

    // Set these before starting the request.
    void setCallback(Callback *callback) { m_callback = callback; }
    // Lets certificates outside their validity period through (the clock may
    // be wrong); every other TLS error still ends the request.
    void setIgnoreSslErrors(bool ignore) { m_ignoreSslErrors = ignore; }
    // Also ends a request that transfers nothing for this long (before its
    // deadline); 0 (the default) leaves it to the deadline alone.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    int getNetworkError() const { return m_networkError; }
    QString getErrorString() const { return m_errorString; }
    QString getResult() const { return m_result; }
    int getStatusCode() const { return m_statusCode; }
    QString getReasonPhrase() const { return m_reasonPhrase; }
    QString getContentType() const { return m_contentType; }

    // Whether the network layer reports a failure of the last request. A
    // temporary network failure does not count: the answer came all the same.
    bool hasNetworkError() const;
    // Whether the server answered the last request, so that its HTTP status
    // decides: no network error, or a status line (the network layer reports
    // an error status, 4xx or 5xx, as an error of its own).
    bool serverAnswered() const;
    // Logs the lines that describe the last request's network error, with
    // the text the caller gives for it.
    void logNetworkError(const QString &errorText) const;

    // A jar holding the name=value pairs of the cookie text as if the URL had
    // set them; the manager that receives it takes ownership.
    QNetworkCookieJar *makeCookieJar(const QString &url, const QString &cookies);

    static const QString AuthFailedText;
    // The error text when a server asked for a login over plain http.
    static const QString PlainLoginRefusedText;

    // What a network error code of the last reply means, for the log.
    static QString networkErrorText(int error);
    // An answer as the log shows it: its first LoggedAnswerChars characters.
    static QString forLog(const QString &answer);

signals:
    void downloadDone();

private slots:
    void handleAuthRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void handleSslErrors2(QNetworkReply *reply, const QList<QSslError> &errors);
    void replyFinished(QNetworkReply *reply);
    void deadlinePassed();
    void checkAnswerSize(qint64 received, qint64 total);
    void takeAnswer();

private:
    enum class Method { Get, Post };
    // Why the client itself ended a reply.
    enum class Abandoned { No, LoginGivenUp, Deadline, TooLarge };

    void newManager();
    QUrl parseUrl(const QString &url, bool rewriteQuery) const;
    void prepare(QNetworkRequest &request, const QUrl &url) const;
    void send(QNetworkRequest &request, Method method, const QByteArray &body);
    void abandon(Abandoned reason);
    void abandonTooLarge();
    void recordOutcome(QNetworkReply *reply);
    static QByteArray postBody(const QString &data);
    bool waitFor(bool started);
    void log(const QString &text) const;

    QNetworkAccessManager *m_manager = nullptr;
    QString m_user;
    QString m_password;
    Logger *m_logger;
    int m_authCount = 0;
    QString m_errorString;
    int m_statusCode = -1;
    QString m_reasonPhrase;
    QString m_result;
    QString m_contentType;
    int m_networkError = 0;
    bool m_authFailed = false;
    bool m_ignoreSslErrors = false;
    QEventLoop *m_eventLoop = nullptr;
    Callback *m_callback = nullptr;
    QNetworkRequest m_request;
    int m_timeoutMs = 0;
    int m_deadlineMs;
    QTimer m_deadline;
    // The reply under way; null once it has finished.
    QNetworkReply *m_reply = nullptr;
    // What has arrived of its answer so far.
    QByteArray m_answer;
    Abandoned m_abandoned = Abandoned::No;
    bool m_plainLoginRefused = false;
};
