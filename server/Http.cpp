#include "server/Http.h"

#include "core/Logger.h"
#include "server/Callback.h"
#include "server/ReadAheadLimit.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

const QString Http::AuthFailedText =
    QStringLiteral("Authentication failed.  Please verify your user name and password.");
const QString Http::PlainLoginRefusedText =
    QStringLiteral("The server asked for a login over an unencrypted connection; the credentials were not sent.");

namespace {

// The TLS errors that only say the certificate is outside its validity period:
// what a wrong clock causes, and all that setIgnoreSslErrors lets through.
bool isValidityPeriodError(const QSslError &error)
{
    return error.error() == QSslError::CertificateExpired || error.error() == QSslError::CertificateNotYetValid;
}

} // namespace

Http::Http(Logger *logger, int deadlineMs)
    : m_logger(logger)
    , m_deadlineMs(deadlineMs > 0 ? deadlineMs : DefaultDeadlineMs)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &Http::deadlinePassed);
}

// Every manager, with any reply still running on it, goes with this object as
// its parent. (Deferring the current one's deletion would leave it behind when
// no event loop runs after the client, as on a worker that is ending.) They
// go after this object's members, so nothing of theirs may reach it any more.
Http::~Http()
{
    m_deadline.stop();
    for (QNetworkAccessManager *manager : findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly))
        disconnect(manager, nullptr, this, nullptr);
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
}

bool Http::get(const QString &url)
{
    log(QStringLiteral("Getting web page from URL '") + url + QLatin1Char('\''));
    newManager();
    prepare(m_request, parseUrl(url, true));
    send(m_request, Method::Get, QByteArray());
    return true;
}

bool Http::getWithCredentials(const QString &url, const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
    return get(url);
}

bool Http::getWithCookies(const QString &url, const QString &cookies)
{
    if (cookies.isEmpty())
        return get(url);
    newManager();
    m_manager->setCookieJar(makeCookieJar(url, cookies));
    QNetworkRequest request;
    prepare(request, parseUrl(url, true));
    send(request, Method::Get, QByteArray());
    return true;
}

bool Http::getWithCookiesAndCredentials(const QString &url, const QString &cookies, const QString &user,
                                        const QString &password)
{
    m_user = user;
    m_password = password;
    return getWithCookies(url, cookies);
}

bool Http::post(const QString &url, const QString &data)
{
    if (data.isEmpty())
        return get(url);
    log(QStringLiteral("Getting web page from URL '") + url + QLatin1Char('\''));
    newManager();
    prepare(m_request, parseUrl(url, false));
    send(m_request, Method::Post, postBody(data));
    return true;
}

bool Http::postWithCredentials(const QString &url, const QString &data, const QString &user,
                               const QString &password)
{
    log(QStringLiteral("Cached credentials for HTTP request."));
    m_user = user;
    m_password = password;
    return post(url, data);
}

bool Http::postWithCookies(const QString &url, const QString &data, const QString &cookies)
{
    if (cookies.isEmpty())
        return post(url, data);
    newManager();
    m_manager->setCookieJar(makeCookieJar(url, cookies));
    QNetworkRequest request;
    prepare(request, parseUrl(url, true));
    send(request, Method::Post, postBody(data));
    return true;
}

bool Http::postWithCookiesAndCredentials(const QString &url, const QString &data, const QString &user,
                                         const QString &password, const QString &cookies)
{
    m_user = user;
    m_password = password;
    return postWithCookies(url, data, cookies);
}

bool Http::getAndWait(const QString &url)
{
    QEventLoop loop;
    m_eventLoop = &loop;
    return waitFor(get(url));
}

bool Http::postAndWait(const QString &url, const QString &data)
{
    QEventLoop loop;
    m_eventLoop = &loop;
    return waitFor(post(url, data));
}

bool Http::postWithCredentialsAndWait(const QString &url, const QString &data, const QString &user,
                                      const QString &password)
{
    QEventLoop loop;
    m_eventLoop = &loop;
    return waitFor(postWithCredentials(url, data, user, password));
}

// The answer never arrives inside the call that starts the request, so the loop
// set up before it is still there to be quit by replyFinished.
bool Http::waitFor(bool started)
{
    m_eventLoop->exec();
    m_eventLoop = nullptr;
    return started;
}

QNetworkCookieJar *Http::makeCookieJar(const QString &url, const QString &cookies)
{
    QList<QNetworkCookie> list;
    const QStringList parts = cookies.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() >= 2)
            list.append(QNetworkCookie(pieces.at(0).toLatin1(), pieces.at(1).toLatin1()));
    }
    auto *jar = new QNetworkCookieJar;
    jar->setCookiesFromUrl(list, QUrl(url));
    return jar;
}

void Http::newManager()
{
    m_manager = new QNetworkAccessManager(this);
    // Qt 6 follows same-scheme redirects by default; a 3xx answer is our result.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_manager, &QNetworkAccessManager::finished, this, &Http::replyFinished);
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this, &Http::handleAuthRequired);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &Http::handleSslErrors2);
}

// Servers put form data in the query, where "+" would otherwise be read as a blank.
QUrl Http::parseUrl(const QString &url, bool rewriteQuery) const
{
    QUrl parsed(url);
    if (rewriteQuery && parsed.hasQuery()) {
        QString query = parsed.query(QUrl::FullyEncoded);
        query.replace(QLatin1Char('+'), QLatin1String("%2B"));
        parsed.setQuery(query, QUrl::StrictMode);
    }
    return parsed;
}

// TLS stays at the default configuration: certificates verified, TLS 1.2 or
// later (older versions are refused by the system's TLS library anyway).
void Http::prepare(QNetworkRequest &request, const QUrl &url) const
{
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 has no reason phrase, and callers read it.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(m_timeoutMs);
}

// The deadline runs from here: a server that accepts the connection and then
// stays silent, or answers a byte now and then, cannot hold the caller longer.
void Http::send(QNetworkRequest &request, Method method, const QByteArray &body)
{
    m_abandoned = Abandoned::No;
    m_plainLoginRefused = false;
    m_answer.clear();
    if (method == Method::Get) {
        m_reply = m_manager->get(request);
    } else {
        // Qt 6 no longer supplies the form content type of a POST by itself.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        m_reply = m_manager->post(request, body);
    }
    limitReadAhead(m_reply, ReadBufferBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Http::checkAnswerSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &Http::takeAnswer);
    m_deadline.start(m_deadlineMs);
}

void Http::deadlinePassed()
{
    log(QStringLiteral("No complete answer within %1 ms; the request is abandoned.").arg(m_deadlineMs));
    abandon(Abandoned::Deadline);
}

// An answer that announces more than the limit is not waited for.
void Http::checkAnswerSize(qint64 received, qint64 total)
{
    if (received > MaxAnswerBytes || total > MaxAnswerBytes)
        abandonTooLarge();
}

// The answer is taken as it comes, so the network layer stops reading from
// the server whenever its small buffer is full; a server that sends without
// end is cut off as soon as what it sent passes the limit.
void Http::takeAnswer()
{
    if (!m_reply || m_abandoned != Abandoned::No)
        return;
    m_answer += m_reply->read(MaxAnswerBytes + 1 - m_answer.size());
    if (m_answer.size() > MaxAnswerBytes) {
        m_answer.clear();
        abandonTooLarge();
    }
}

void Http::abandonTooLarge()
{
    if (m_abandoned != Abandoned::No)
        return;
    log(QStringLiteral("The answer is larger than %1 bytes; the request is abandoned.").arg(MaxAnswerBytes));
    abandon(Abandoned::TooLarge);
}

// The aborted reply finishes through replyFinished like any other.
void Http::abandon(Abandoned reason)
{
    if (!m_reply || m_abandoned != Abandoned::No)
        return;
    m_abandoned = reason;
    m_reply->abort();
}

QByteArray Http::postBody(const QString &data)
{
    const int nul = data.indexOf(QChar(0));
    return (nul < 0 ? data : data.left(nul)).toLatin1();
}

// The user's credentials go only to a server whose identity TLS has proved,
// and only encrypted: over plain http anyone on the way could ask for them
// and read them. Left unanswered, the challenge ends the reply with the
// server's own 401.
void Http::handleAuthRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    log(QStringLiteral("Authentication required."));
    if (reply->url().scheme() != QLatin1String("https")) {
        log(QStringLiteral("The server asked for a login over an unencrypted connection; the credentials are not "
                           "sent."));
        m_plainLoginRefused = true;
        return;
    }
    authenticator->setPassword(m_password);
    authenticator->setUser(m_user);
    log(QStringLiteral("User = ") + m_user);
    if (m_authCount > 1) {
        m_errorString = AuthFailedText;
        abandon(Abandoned::LoginGivenUp);
    }
    ++m_authCount;
}

void Http::handleSslErrors2(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QList<QSslError> ignored;
    QList<QSslError> refused;
    for (const QSslError &error : errors)
        (m_ignoreSslErrors && isValidityPeriodError(error) ? ignored : refused).append(error);

    if (!ignored.isEmpty()) {
        log(QStringLiteral("Ignored SSL errors : "));
        for (const QSslError &error : ignored)
            log(QStringLiteral("    ") + error.errorString());
        reply->ignoreSslErrors(ignored);
    }
    if (!refused.isEmpty()) {
        log(QStringLiteral("SSL errors, the server is not trusted : "));
        for (const QSslError &error : refused)
            log(QStringLiteral("    ") + error.errorString());
    }
}

void Http::replyFinished(QNetworkReply *reply)
{
    disconnect(m_manager, nullptr, this, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    m_deadline.stop();
    recordOutcome(reply);
    m_reply = nullptr;
    m_abandoned = Abandoned::No;

    reply->abort();
    reply->close();
    reply->deleteLater();

    log(QStringLiteral("Emitting completion signal."));
    emit downloadDone();
    if (m_callback) {
        log(QStringLiteral("Calling callback."));
        m_callback->httpSessionDone();
    }
    if (m_eventLoop)
        m_eventLoop->quit();
}

// A reply the client abandoned for its deadline or its size counts as no
// answer at all, whatever status line had come: a part of an answer is not
// the answer.
void Http::recordOutcome(QNetworkReply *reply)
{
    // The rest of the answer, which may still pass the limit. A reply aborted
    // by a time-out or a given-up login is closed already.
    if (reply == m_reply && reply->isOpen())
        takeAnswer();
    const Abandoned abandoned = reply == m_reply ? m_abandoned : Abandoned::No;
    m_networkError = reply->error();
    m_errorString = reply->errorString();
    if (abandoned == Abandoned::Deadline) {
        m_networkError = QNetworkReply::TimeoutError;
        m_errorString = QStringLiteral("No complete answer within %1 ms").arg(m_deadlineMs);
    } else if (abandoned == Abandoned::TooLarge) {
        m_networkError = QNetworkReply::UnknownContentError;
        m_errorString = QStringLiteral("The answer is larger than %1 bytes").arg(MaxAnswerBytes);
    } else if (reply->error() == QNetworkReply::AuthenticationRequiredError && m_plainLoginRefused) {
        m_errorString = PlainLoginRefusedText;
    } else if (abandoned == Abandoned::LoginGivenUp
               || reply->error() == QNetworkReply::AuthenticationRequiredError) {
        // Qt gives up by itself when the same credentials are asked for again
        // after failing; that is the same given-up login as our own
        // third-challenge abort.
        m_authFailed = true;
        m_errorString = AuthFailedText;
    } else if (reply->error() == QNetworkReply::OperationCanceledError && m_timeoutMs > 0) {
        // The transfer time-out aborts the reply; nothing else cancels ours.
        m_networkError = QNetworkReply::TimeoutError;
        m_errorString = QStringLiteral("Nothing transferred for %1 ms").arg(m_timeoutMs);
    }
    const bool unanswered = abandoned == Abandoned::Deadline || abandoned == Abandoned::TooLarge;
    m_result.clear();
    log(QStringLiteral("HTTP reply finish."));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_statusCode = status.isValid() && !unanswered ? status.toInt() : (m_authFailed ? 401 : -1);
    log(QStringLiteral("Status code : ") + QString::number(m_statusCode));
    m_reasonPhrase = unanswered ? QString()
                                : QString::fromLatin1(
                                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    log(QStringLiteral("Reason Phrase : ") + m_reasonPhrase);
    m_contentType = unanswered ? QString() : reply->header(QNetworkRequest::ContentTypeHeader).toString();
    log(QStringLiteral("Content type : ") + m_contentType);

    const QByteArray bytes = unanswered ? QByteArray() : m_answer;
    m_answer.clear();
    const qsizetype nul = bytes.indexOf('\0');
    if (bytes.isEmpty())
        log(QStringLiteral("No data received."));
    else
        m_result = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    log(QStringLiteral("Result = ") + forLog(m_result));
}

bool Http::hasNetworkError() const
{
    return m_networkError != QNetworkReply::NoError && m_networkError != QNetworkReply::TemporaryNetworkFailureError;
}

bool Http::serverAnswered() const
{
    return !hasNetworkError() || m_statusCode > 0;
}

void Http::logNetworkError(const QString &errorText) const
{
    log(QStringLiteral("With an error."));
    log(QStringLiteral("Internal error : ") + errorText + QStringLiteral(" (") + QString::number(m_networkError)
        + QLatin1Char(')'));
    log(QStringLiteral("Result String : ") + m_reasonPhrase);
    log(QStringLiteral("Error String : ") + m_errorString);
}

QString Http::forLog(const QString &answer)
{
    if (answer.size() <= LoggedAnswerChars)
        return answer;
    return answer.left(LoggedAnswerChars) + QStringLiteral(" [... %1 characters in all]").arg(answer.size());
}

void Http::log(const QString &text) const
{
    logTo(m_logger, text);
}

// Texts by the meaning of the network error codes (QNetworkReply's).
QString Http::networkErrorText(int error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The host name lookup failed.");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection unexpectedly.");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("The server sent an invalid response header.");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("The web server requires authentication to complete the request.");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy authentication is required.");
    default:
        return QStringLiteral("Could not communicate with the server.  Please verify network connectivity exists.");
    }
}
