#include "server/RemoteUpload.h"

#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "server/ReadAheadLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

const QString RemoteUpload::AuthorizationTokenPrefix = QStringLiteral("BHATK-");

namespace {

// The percent-encoding of the text's UTF-8 bytes; only A-Z, a-z, 0-9 and
// "-._~" stay as they are.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString element(const char *name, const QString &text)
{
    const QString tag = QString::fromLatin1(name);
    return QLatin1Char('<') + tag + QLatin1Char('>') + escaped(text) + QStringLiteral("</") + tag + QLatin1Char('>');
}

// The enrollment server always takes its uploads on the standard port of the
// scheme (443 or 80), at the script's path; a port or query written in the
// address is not used. Leaving the port out also keeps it out of the Host header.
QUrl uploadTarget(const QString &address)
{
    const QUrl parsed(address);
    QUrl target;
    target.setScheme(parsed.scheme() == QLatin1String("https") ? QStringLiteral("https") : QStringLiteral("http"));
    target.setHost(parsed.host());
    target.setPath(parsed.path());
    return target;
}

} // namespace

RemoteUpload::RemoteUpload(QWidget *parent, Logger *logger, int deadlineMs)
    : QObject(parent)
    , m_logger(logger)
    , m_deadlineMs(deadlineMs > 0 ? deadlineMs : DefaultDeadlineMs)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &RemoteUpload::deadlinePassed);
}

RemoteUpload::~RemoteUpload()
{
    if (m_http)
        disconnect(m_http, nullptr, this, nullptr);
    delete m_http;
}

QString RemoteUpload::makeClientApiTag(const QString &user, const QString &password, const QString &sid,
                                       const QString &key, const QString &clientId, const QString &sessionId)
{
    const bool tokenLogin = user.startsWith(QLatin1String("Enrollment-"))
        && password.startsWith(AuthorizationTokenPrefix);
    return QStringLiteral("<ClientApi cid=\"%1\" key=\"%2\" session=\"%3\" sid=\"%4\">")
        .arg(escaped(clientId), escaped(tokenLogin ? user : key), escaped(sessionId), escaped(sid));
}

void RemoteUpload::sendStatus(const QString &user, const QString &password, const QString &sid, const QString &key,
                              const QString &clientId, const QString &sessionId, int status, const QString &url)
{
    post(url, makeClientApiTag(user, password, sid, key, clientId, sessionId)
                  + QStringLiteral("<SessionUpdate status=\"%1\"/></ClientApi>").arg(status));
}

// The comment and the log are encoded once more inside the message, so that
// they stay percent-encoded UTF-8 after the server has decoded the form field.
void RemoteUpload::uploadLog(Logger *source, const QString &user, const QString &password, const QString &sid,
                             const QString &key, const QString &clientId, const QString &sessionId,
                             const QString &comment, const QString &url)
{
    const QString logText = source ? source->getLines().join(QLatin1Char('\n')) : QString();
    post(url, makeClientApiTag(user, password, sid, key, clientId, sessionId) + QStringLiteral("<Log><Cm>")
                  + encoded(comment) + QStringLiteral("</Cm><Rw>") + encoded(logText)
                  + QStringLiteral("</Rw></Log></ClientApi>"));
}

// The operating-system and adapter fragments come already escaped from the
// machine description; only the values inserted here are escaped.
void RemoteUpload::sendInitialData(const QString &user, const QString &password, const QString &sid,
                                   const QString &key, const QString &clientId, const QString &sessionId,
                                   bool withSessionUpdate, Configuration *configuration, HardwareConfig *hardware,
                                   const QString &url)
{
    const QString hardwareElement = QStringLiteral("<Hdw><Dm>0</Dm>") + element("Mf", hardware->getManufacturer())
        + element("Md", hardware->getModel()) + element("Cp", hardware->getCpuModel())
        + element("Rm", hardware->getMemory()) + hardware->getNicXml() + QStringLiteral("</Hdw>");
    const QString message = makeClientApiTag(user, password, sid, key, clientId, sessionId)
        + QStringLiteral("<Session>") + element("NId", hardware->getMacAddress(configuration->getInterfaceName()))
        + hardware->getOsXml() + hardwareElement
        + (withSessionUpdate ? QStringLiteral("<SessionUpdate status=\"1\"/>") : QString())
        + QStringLiteral("</Session></ClientApi>");
    log(QStringLiteral("Sending initial data to : ") + url);
    post(url, message);
}

// A new client per message: deleting the previous one drops an exchange still
// running on it, without finished().
void RemoteUpload::openConnection()
{
    m_deadline.stop();
    m_reply = nullptr;
    m_abandoned = false;
    if (m_http)
        disconnect(m_http, nullptr, this, nullptr);
    delete m_http;
    m_http = new QNetworkAccessManager;
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_http, &QNetworkAccessManager::finished, this, &RemoteUpload::done);
}

void RemoteUpload::post(const QString &url, const QString &message)
{
    openConnection();
    m_statusCode = 0;
    QNetworkRequest request(uploadTarget(url));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_answerBytes = 0;
    m_reply = m_http->post(request, QByteArrayLiteral("xmlData=") + encoded(message).toLatin1());
    limitReadAhead(m_reply, ReadBufferBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &RemoteUpload::checkAnswerSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &RemoteUpload::dropAnswer);
    m_deadline.start(m_deadlineMs);
}

// A server that takes the connection and never answers, or answers a byte now
// and then, would otherwise hold the caller (and its notice) for good.
void RemoteUpload::deadlinePassed()
{
    log(QStringLiteral("No response within %1 ms; the upload is abandoned.").arg(m_deadlineMs));
    abandon();
}

// An answer that announces more than the limit is not waited for.
void RemoteUpload::checkAnswerSize(qint64 received, qint64 total)
{
    if (received > MaxAnswerBytes || total > MaxAnswerBytes)
        abandonTooLarge();
}

// Nobody reads the answer, but the network layer would keep all of it: it is
// dropped as it comes, so the layer's small buffer never fills and a server
// that sends without end is cut off once it has sent more than the limit.
void RemoteUpload::dropAnswer()
{
    if (!m_reply || m_abandoned)
        return;
    m_answerBytes += m_reply->skip(m_reply->bytesAvailable());
    if (m_answerBytes > MaxAnswerBytes)
        abandonTooLarge();
}

void RemoteUpload::abandonTooLarge()
{
    if (!m_reply || m_abandoned)
        return;
    log(QStringLiteral("The answer is larger than %1 bytes; the upload is abandoned.").arg(MaxAnswerBytes));
    abandon();
}

// The aborted exchange ends through done() like any other.
void RemoteUpload::abandon()
{
    if (!m_reply || m_abandoned)
        return;
    m_abandoned = true;
    m_reply->abort();
}

// An abandoned exchange reports no response, whatever status line had come.
void RemoteUpload::done(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    m_deadline.stop();
    disconnect(reply, nullptr, this, nullptr);
    m_statusCode = m_abandoned ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply = nullptr;
    m_abandoned = false;
    reply->deleteLater();
    log(QStringLiteral("HTTP transaction complete.  Result : ") + QString::number(m_statusCode));
    emit finished();
}

void RemoteUpload::log(const QString &text) const
{
    logTo(m_logger, text);
}
