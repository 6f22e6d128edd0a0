/*
 * Runs a Python HTTP server as a child process and steers it through files in a temporary
 * directory. Responses and signing settings are kept in maps here and written together to
 * script.json at every change, so they can be set before the start or while the server runs.
 * Starting waits for a file that holds the server's port, which the URLs then use. Received
 * requests are read back from numbered files.
 */
#include "support/LocalHttpServer.h"

#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {

QString supportDir()
{
    return QStringLiteral(BH_TEST_SUPPORT_DIR);
}

QJsonObject toJson(const LocalHttpServer::Response &response)
{
    QJsonArray headers;
    for (const auto &header : response.headers)
        headers.append(QJsonArray{QString::fromLatin1(header.first), QString::fromLatin1(header.second)});
    // The body travels as Base64 because a JSON string holds text, while a body may be any bytes.
    // The fill size becomes a double, JSON's number type, which is exact for whole numbers up to 2
    // to the power of 53.
    QJsonObject object{{"status", response.status},
                       {"headers", headers},
                       {"body", QString::fromLatin1(response.body.toBase64())},
                       {"silent", response.silent},
                       {"trickle_ms", response.trickleMs},
                       {"fill", double(response.fillBytes)},
                       {"framing", QString::fromLatin1(response.framing)}};
    if (!response.reason.isEmpty())
        object.insert("reason", QString::fromLatin1(response.reason));
    return object;
}

} // namespace

LocalHttpServer::Response LocalHttpServer::Response::answer(int status, const QByteArray &body,
                                                            const QList<QPair<QByteArray, QByteArray>> &headers)
{
    Response response;
    response.status = status;
    response.headers = headers;
    response.body = body;
    return response;
}

LocalHttpServer::Response LocalHttpServer::Response::silence()
{
    Response response;
    response.silent = true;
    return response;
}

LocalHttpServer::Response LocalHttpServer::Response::trickle(int intervalMs, const QByteArray &body)
{
    Response response = answer(200, body);
    response.trickleMs = intervalMs;
    return response;
}

// The body stays empty and only the byte count goes into the script, so a huge answer takes no
// memory in the test process.
LocalHttpServer::Response LocalHttpServer::Response::huge(qint64 bytes, const QByteArray &framing)
{
    Response response = answer(200);
    response.fillBytes = bytes;
    response.framing = framing;
    return response;
}

LocalHttpServer::LocalHttpServer()
{
    // The server's error messages appear on the test's own standard error instead of being held
    // back in the process object.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

LocalHttpServer::~LocalHttpServer()
{
    // Ends the child while the members still exist, so its directory is not removed under a
    // running server.
    stop();
}

bool LocalHttpServer::start(quint16 port, const QString &certificate, const QString &key)
{
    if (!m_dir.isValid())
        return false;
    // A certificate alone decides between HTTPS and HTTP; url() picks the scheme by this flag
    // later.
    m_tls = !certificate.isEmpty();
    // Written before the process starts, so that the script is there for the very first request.
    writeScript();
    QStringList arguments{supportDir() + QStringLiteral("/http-test-server"), QStringLiteral("--dir"), m_dir.path(),
                          QStringLiteral("--port"), QString::number(port)};
    if (m_tls)
        arguments << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
    if (m_netns.isEmpty()) {
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    } else {
        // "ip netns exec" replaces itself with the server, so the pid stays the server's.
        arguments << QStringLiteral("--bind") << m_bindAddress;
        m_process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_netns,
                                                         QStringLiteral("/usr/bin/python3")}
                                                  + arguments);
    }
    if (!m_process.waitForStarted(5000))
        return false;

    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    // Waits up to ten seconds for the port file, but gives up at once when the server has exited.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(portFile)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            stop();
            return false;
        }
        // qWait runs the event loop, which is also how the process object learns that the child
        // has ended; a plain sleep would leave its state at Running.
        QTest::qWait(10);
    }
    // toUInt gives 0 for empty or non-numeric text, so an unusable port file makes the start fail.
    m_port = quint16(readFile(portFile).trimmed().toUInt());
    return m_port != 0;
}

void LocalHttpServer::stop()
{
    // Makes a repeated call harmless, such as the destructor's after a failed start has already
    // stopped the server.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM to the server's pid
    // The server gets five seconds to end by itself before it is killed, so stopping can block for
    // about ten seconds at worst.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString LocalHttpServer::url(const QString &pathAndQuery) const
{
    const QString origin = m_tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1");
    // The path is appended after the port is filled in; passed through arg(), an escape such as
    // "%1F" in it would be taken for the placeholder.
    return origin.arg(m_port) + pathAndQuery;
}

void LocalHttpServer::setResponses(const QString &path, const QList<Response> &responses)
{
    // Replaces the path's earlier list as a whole. The other paths keep their responses, but their
    // sequences restart too, because the generation is shared.
    m_script.insert(path, responses);
    writeScript();
}

void LocalHttpServer::setSigning(const QString &path, const QString &caCertificate, const QString &caKey,
                                 bool pkcs7)
{
    // An empty CA certificate switches signing off for the path.
    if (caCertificate.isEmpty())
        m_signing.remove(path);
    else
        m_signing.insert(path, QJsonObject{{"ca", caCertificate}, {"key", caKey}, {"pkcs7", pkcs7}});
    writeScript();
}

// The server reads the script on every request; a new generation restarts its
// per-path sequences.
void LocalHttpServer::writeScript()
{
    QJsonObject paths;
    for (auto it = m_script.cbegin(); it != m_script.cend(); ++it) {
        QJsonArray responses;
        for (const Response &response : it.value())
            responses.append(toJson(response));
        paths.insert(it.key(), responses);
    }
    // commit() renames the finished file over script.json, so a server reading at that moment gets
    // the old script or the new one, not a half-written one.
    QSaveFile file(m_dir.filePath(QStringLiteral("script.json")));
    if (file.open(QIODevice::WriteOnly)) {
        QJsonObject signing;
        for (auto it = m_signing.cbegin(); it != m_signing.cend(); ++it)
            signing.insert(it.key(), it.value());
        file.write(QJsonDocument(QJsonObject{{"generation", ++m_generation}, {"paths", paths}, {"signing", signing}})
                       .toJson());
        file.commit();
    }
}

QList<QByteArray> LocalHttpServer::requests() const
{
    QList<QByteArray> result;
    const QDir dir(m_dir.filePath(QStringLiteral("requests")));
    // Four digits with leading zeros make the order by name the order by number: "0002" comes
    // before "0010".
    const QStringList names = dir.entryList({QStringLiteral("[0-9][0-9][0-9][0-9]")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        result.append(readFile(dir.filePath(name)));
    return result;
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs) const
{
    // The event loop keeps running between the polls, so code under test on this thread can go on
    // sending. More requests than asked for also end the wait.
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
}

QByteArray LocalHttpServer::body(const QByteArray &request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

QByteArray LocalHttpServer::header(const QByteArray &request, const QByteArray &name)
{
    const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n')) {
        // Names match in any letter case, and the first match wins. For "Host: abc" and the name
        // "host", mid(6) gives "abc"; trimmed() drops the carriage return left over from splitting
        // at line feeds.
        if (line.toLower().startsWith(name.toLower() + ": "))
            return line.mid(name.size() + 2).trimmed();
    }
    return QByteArray();
}

bool LocalHttpServer::makeCertificates(const QString &dir, Certificates *certificates)
{
    const int status = QProcess::execute(supportDir() + QStringLiteral("/make-test-certificates"), {dir});
    // Filled in even when the script fails, so only the return value tells whether the
    // certificates can be used.
    certificates->dir = dir;
    return status == 0;
}

bool LocalHttpServer::trustCertificates(const QString &pemFile)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile);
    if (certificates.isEmpty())
        return false;
    // Extends a copy of the default configuration, so authorities already in it stay. Setting it
    // back affects the whole process, for connections made afterwards, and nothing here undoes it.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
