/*
 * Drives an HTTP client against local servers and checks both ends of each exchange: what the
 * client reports and logs, and what the server received. The servers are started once and shared
 * by the tests, so each test sets the response for its path before it sends, and the table-driven
 * exchange counts requests from where the previous row left off. A row names the client call as
 * text, which a helper turns into the method call. Calls whose name ends in "AndWait" have
 * finished when they return; for the others the test waits for the completion signal. The
 * remaining tests cover deadlines, size limits and memory use.
 */
#include "core/Logger.h"
#include "server/Callback.h"
#include "server/Http.h"
#include "support/BusyReader.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Response = LocalHttpServer::Response;
// Test table columns store their values by meta type, so both types must be declared, outside any
// namespace, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(Response)
Q_DECLARE_METATYPE(QList<Response>)

namespace {

// Basic authentication joins the two with a colon, so the user name must not contain one. The
// password must be text that no log line holds by chance, because exchange() searches the whole
// log for it.
const QString User = QStringLiteral("alice");
const QString Password = QStringLiteral("s3cret pass");

// Records the order in which the completion signal and the callback arrive.
class OrderRecorder : public QObject, public Callback
{
public:
    // The "signal" entry comes from a lambda in exchange() that appends to the same list, so the
    // list shows which of the two arrived first.
    void httpSessionDone() override { events.append(QStringLiteral("callback")); }
    QStringList events;
};

// A 401 only invites a login when it carries WWW-Authenticate. The body "denied" lets a row tell a
// refused login from the "welcome" that follows a successful one.
Response challenge()
{
    return Response::answer(401, "denied", {{"WWW-Authenticate", "Basic realm=\"test\""}});
}

// Starts the named request on the client; the credentials are User and Password.
bool startRequest(Http &http, const QString &call, const QString &url, const QString &data, const QString &cookies)
{
    // Arguments that a call does not take are dropped: data for the gets, cookies for calls
    // without "Cookies" in their name. All parameters are strings, so a wrong order still
    // compiles; note that the get with cookies and credentials takes the cookies before the user,
    // while the matching post takes them last.
    if (call == "get")
        return http.get(url);
    if (call == "getWithCredentials")
        return http.getWithCredentials(url, User, Password);
    if (call == "getWithCookies")
        return http.getWithCookies(url, cookies);
    if (call == "getWithCookiesAndCredentials")
        return http.getWithCookiesAndCredentials(url, cookies, User, Password);
    if (call == "post")
        return http.post(url, data);
    if (call == "postWithCredentials")
        return http.postWithCredentials(url, data, User, Password);
    if (call == "postWithCookies")
        return http.postWithCookies(url, data, cookies);
    if (call == "postWithCookiesAndCredentials")
        return http.postWithCookiesAndCredentials(url, data, User, Password, cookies);
    if (call == "postAndWait")
        return http.postAndWait(url, data);
    if (call == "postWithCredentialsAndWait")
        return http.postWithCredentialsAndWait(url, data, User, Password);
    // qFatal ends the program, so a misspelt call in a table cannot pass as a failed request, and
    // no return value is needed after it.
    qFatal("unknown call %s", qPrintable(call));
}

} // namespace

// Qt Test runs initTestCase() first and then each test slot, once per row of its _data() function,
// all on one object. The servers therefore keep their recorded requests from row to row.
class TestHttp : public QObject
{
    Q_OBJECT

private:
    // Holds the certificates and the log files. Members are destroyed in reverse order, so the
    // directory outlasts the servers declared below it.
    QTemporaryDir m_dir;
    LocalHttpServer::Certificates m_certificates;
    // "http" speaks plain HTTP; the others TLS with the certificate of that name.
    std::map<QString, std::unique_ptr<LocalHttpServer>> m_servers;
    // Stays 0 until initTestCase() has run; only the server name "closed" uses it.
    quint16 m_closedPort = 0;

    // "closed" has no entry in m_servers, where at() would throw. The target is appended after
    // arg() has run, so an escape such as %2B in it cannot be taken for a place marker.
    QString urlOf(const QString &server, const QString &target) const
    {
        if (server == "closed")
            return QStringLiteral("http://127.0.0.1:%1").arg(m_closedPort) + target;
        return m_servers.at(server)->url(target);
    }

private slots:
    // The order matters: certificates must exist before the CA can be trusted and before the TLS
    // servers can load them. If a check fails here, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LocalHttpServer::makeCertificates(m_dir.filePath("certs"), &m_certificates));
        QVERIFY(LocalHttpServer::trustCertificates(m_certificates.pem("ca")));
        // These names are the keys that the "server" column uses, and the TLS ones also select the
        // certificate files. A row with a name missing here would make at() throw.
        for (const QString name : {"http", "server", "untrusted", "expired", "notyetvalid", "wronghost"}) {
            auto server = std::make_unique<LocalHttpServer>();
            if (name == "http")
                QVERIFY(server->start());
            else
                QVERIFY2(server->start(0, m_certificates.pem(name), m_certificates.key(name)), qPrintable(name));
            m_servers[name] = std::move(server);
        }
        // This server is destroyed when the function returns, which leaves a port number with no
        // listener. It starts after the others, while they hold their ports, so it cannot share a
        // number with one of them.
        LocalHttpServer gone;
        QVERIFY(gone.start());
        m_closedPort = gone.port();
    }

    void exchange_data()
    {
        // Each row must stream its values in exactly this order and with these types. A bare
        // literal is stored as a QString, which is why the byte array columns spell out
        // QByteArray(...).
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("cookies");
        QTest::addColumn<bool>("ignoreSslErrors");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QList<Response>>("responses");
        // What the client recorded.
        QTest::addColumn<int>("networkError");
        // Holds -1 where no HTTP answer counts: refused connection, failed handshake or time-out.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("result");
        // What the server received: the number of requests, then the last
        // request's first line, Cookie and Content-Type headers and body.
        QTest::addColumn<int>("requestCount");
        // This and the columns after it are not compared when requestCount is 0, so such rows
        // leave them empty.
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("cookieHeader");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("requestBody");

        const QByteArray form = "application/x-www-form-urlencoded";
        const QList<Response> ok{Response::answer(200, "hello", {{"Content-Type", "text/plain"}})};
        // Kept as an int because streaming the enumerator itself would not match the int column;
        // the int(...) casts in the rows serve the same purpose.
        const int none = QNetworkReply::NoError;

        // The plain + becomes %2B, while the %2B already present stays as it is and is not encoded
        // again to %252B.
        QTest::newRow("get rewrites + in the query")
            << "http" << "get" << "/page?x=a+b&y=%2B" << "" << "" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /page?x=a%2Bb&y=%2B HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // Unlike the get, a plain post leaves the + in the query alone. The body also goes out
        // unchanged: a%20b is not encoded a second time.
        QTest::newRow("post keeps the query and sends a form")
            << "http" << "post" << "/form?x=a+b" << "u=1&p=a%20b" << "" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("POST /form?x=a+b HTTP/1.1")
            << QByteArray() << form << QByteArray("u=1&p=a%20b");
        // The explicit length 5 keeps the NUL and the "cd" after it in the string. Without it the
        // text would already end at "ab" and the row would prove nothing.
        QTest::newRow("post body ends at a NUL")
            << "http" << "post" << "/nul" << QString::fromLatin1("ab\0cd", 5) << "" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("POST /nul HTTP/1.1")
            << QByteArray() << form << QByteArray("ab");
        // Empty data turns the call into a GET, so the query follows the get rule (1+1 becomes
        // 1%2B1) and no Content-Type is sent.
        QTest::newRow("post without data is a get")
            << "http" << "post" << "/empty?q=1+1" << "" << "" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /empty?q=1%2B1 HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // Between the semicolons, "a=1" is kept, the empty piece is dropped, "b=2=3" is cut at its
        // second = to "b=2", and "c" is dropped for having no =. What remains is joined as "a=1;
        // b=2".
        QTest::newRow("get with cookies")
            << "http" << "getWithCookies" << "/cookies?x=a+b" << "" << "a=1;;b=2=3;c" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /cookies?x=a%2Bb HTTP/1.1")
            << QByteArray("a=1; b=2") << QByteArray() << QByteArray();
        // With cookies a post does rewrite the + in the query, where the plain post above does
        // not. Sharing code between the two would break one of these rows.
        QTest::newRow("post with cookies rewrites the query")
            << "http" << "postWithCookies" << "/cookies?x=a+b" << "v=1" << "s=xyz" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("POST /cookies?x=a%2Bb HTTP/1.1")
            << QByteArray("s=xyz") << form << QByteArray("v=1");
        QTest::newRow("cookie text without a pair sends none")
            << "http" << "getWithCookies" << "/cookies" << "" << "c" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /cookies HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // One request in total shows that the Location is not followed. The 302 is reported as a
        // success with an empty result.
        QTest::newRow("redirect is the result")
            << "http" << "get" << "/moved" << "" << "" << false << 0
            << QList<Response>{Response::answer(302, "", {{"Location", "/elsewhere"}})}
            << none << 302 << "Found" << "" << 1 << QByteArray("GET /moved HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // A 404 sets a network error, yet the status, reason and body must still reach the caller,
        // unlike a time-out, which leaves them empty.
        QTest::newRow("404 keeps status, reason and body")
            << "http" << "get" << "/missing" << "" << "" << false << 0 << QList<Response>{Response::answer(404, "gone")}
            << int(QNetworkReply::ContentNotFoundError) << 404 << "Not Found" << "gone" << 1
            << QByteArray("GET /missing HTTP/1.1") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("result ends at a NUL")
            << "http" << "get" << "/nulbody" << "" << "" << false << 0
            << QList<Response>{Response::answer(200, QByteArray("abc\0def", 7))}
            << none << 200 << "OK" << "abc" << 1 << QByteArray("GET /nulbody HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // Credentials answer a challenge only over https.
        QTest::newRow("credentials answer a challenge")
            << "server" << "getWithCredentials" << "/login" << "" << "" << false << 0
            << QList<Response>{challenge(), Response::answer(200, "welcome")}
            << none << 200 << "OK" << "welcome" << 2 << QByteArray("GET /login HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // The last request received must carry the body, so the post data has to be sent again
        // with the credentials, not just with the first, challenged attempt.
        QTest::newRow("waiting post with credentials")
            << "server" << "postWithCredentialsAndWait" << "/login" << "k=v" << "" << false << 0
            << QList<Response>{challenge(), Response::answer(200, "welcome")}
            << none << 200 << "OK" << "welcome" << 2 << QByteArray("POST /login HTTP/1.1")
            << QByteArray() << form << QByteArray("k=v");
        // The only response on offer is the challenge, so the second request, with credentials, is
        // turned down as well. The client must stop there, after two requests, and keep the 401
        // and its body.
        QTest::newRow("login given up")
            << "server" << "postWithCredentials" << "/locked" << "k=v" << "" << false << 0
            << QList<Response>{challenge()}
            << int(QNetworkReply::AuthenticationRequiredError) << 401 << "Unauthorized" << "denied" << 2
            << QByteArray("POST /locked HTTP/1.1") << QByteArray() << form << QByteArray("k=v");
        const int unanswered = QNetworkReply::AuthenticationRequiredError;
        // The "welcome" answer is ready but must stay unused: a client that answered the challenge
        // would show status 200 and two requests instead of 401 and one.
        QTest::newRow("plain http: challenge refused")
            << "http" << "getWithCredentials" << "/login" << "" << "" << false << 0
            << QList<Response>{challenge(), Response::answer(200, "welcome")}
            << unanswered << 401 << "Unauthorized" << "denied" << 1 << QByteArray("GET /login HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("plain http: waiting post refuses the challenge")
            << "http" << "postWithCredentialsAndWait" << "/login" << "k=v" << "" << false << 0
            << QList<Response>{challenge(), Response::answer(200, "welcome")}
            << unanswered << 401 << "Unauthorized" << "denied" << 1 << QByteArray("POST /login HTTP/1.1")
            << QByteArray() << form << QByteArray("k=v");
        // Only the credentials are held back on plain HTTP; the cookies and the body still go out
        // with the single request.
        QTest::newRow("plain http: cookies and credentials, challenge refused")
            << "http" << "postWithCookiesAndCredentials" << "/login" << "k=v" << "s=1" << false << 0
            << QList<Response>{challenge(), Response::answer(200, "welcome")}
            << unanswered << 401 << "Unauthorized" << "denied" << 1 << QByteArray("POST /login HTTP/1.1")
            << QByteArray("s=1") << form << QByteArray("k=v");
        // No server is involved, so the responses value merely fills its column.
        QTest::newRow("waiting post, connection refused")
            << "closed" << "postAndWait" << "/x" << "k=v" << "" << false << 0 << ok
            << int(QNetworkReply::ConnectionRefusedError) << -1 << "" << "" << 0 << QByteArray()
            << QByteArray() << QByteArray() << QByteArray();
        // The request does reach the server, hence a count of 1, but with no answer in 300 ms the
        // client reports no status.
        QTest::newRow("silent server ends at the time-out")
            << "http" << "get" << "/silent" << "" << "" << false << 300 << QList<Response>{Response::silence()}
            << int(QNetworkReply::TimeoutError) << -1 << "" << "" << 1 << QByteArray("GET /silent HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();

        QTest::newRow("https, test CA trusted")
            << "server" << "get" << "/tls" << "" << "" << false << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /tls HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        // The handshake fails before any HTTP is sent, so the rows with this error expect status
        // -1 and no request at the server.
        const int refused = QNetworkReply::SslHandshakeFailedError;
        QTest::newRow("https, unknown CA refused")
            << "untrusted" << "get" << "/tls" << "" << "" << false << 0 << ok
            << refused << -1 << "" << "" << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The flag forgives validity dates only. With it set, the expired and not-yet-valid
        // certificates pass, while an unknown CA and a wrong host name are still refused.
        QTest::newRow("https, unknown CA refused despite the flag")
            << "untrusted" << "get" << "/tls" << "" << "" << true << 0 << ok
            << refused << -1 << "" << "" << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("https, expired refused")
            << "expired" << "get" << "/tls" << "" << "" << false << 0 << ok
            << refused << -1 << "" << "" << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("https, expired passes with the flag")
            << "expired" << "postAndWait" << "/time" << "t=1" << "" << true << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("POST /time HTTP/1.1")
            << QByteArray() << form << QByteArray("t=1");
        QTest::newRow("https, not yet valid passes with the flag")
            << "notyetvalid" << "get" << "/time" << "" << "" << true << 0 << ok
            << none << 200 << "OK" << "hello" << 1 << QByteArray("GET /time HTTP/1.1")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("https, wrong host refused despite the flag")
            << "wronghost" << "get" << "/tls" << "" << "" << true << 0 << ok
            << refused << -1 << "" << "" << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }

    void exchange()
    {
        QFETCH(QString, server);
        QFETCH(QString, call);
        QFETCH(QString, target);
        QFETCH(QString, data);
        QFETCH(QString, cookies);
        QFETCH(bool, ignoreSslErrors);
        QFETCH(int, timeoutMs);
        QFETCH(QList<Response>, responses);

        // Null for "closed"; the server-side steps below depend on it.
        LocalHttpServer *peer = server == "closed" ? nullptr : m_servers.at(server).get();
        // Earlier rows have left requests in the shared server. With 5 recorded before and 2
        // expected, the test waits for 7 and looks at those from index 5 on.
        const int before = peer ? int(peer->requests().size()) : 0;
        // Responses are set by path without the query: "/page?x=a+b&y=%2B" is set up as "/page".
        if (peer)
            peer->setResponses(target.section('?', 0, 0), responses);

        // Declared before the client, which holds a pointer to it, so that it is destroyed after
        // the client.
        Logger logger(m_dir.filePath("http.log"));
        Http http(&logger);
        OrderRecorder recorder;
        http.setCallback(&recorder);
        http.setIgnoreSslErrors(ignoreSslErrors);
        http.setTimeout(timeoutMs);
        // Both listeners must be attached before the request starts, because an "AndWait" call
        // emits the signal before startRequest() returns.
        connect(&http, &Http::downloadDone, &recorder, [&recorder] { recorder.events.append("signal"); });
        QSignalSpy done(&http, &Http::downloadDone);

        QVERIFY(startRequest(http, call, urlOf(server, target), data, cookies));
        // The spy's wait() needs a signal that arrives during the wait. After an "AndWait" call
        // the only signal has already come, so waiting would fail after ten seconds.
        if (!call.endsWith("AndWait"))
            QVERIFY(done.wait(10000));
        // Exactly one signal: a time-out or a retried login must not report completion twice.
        QCOMPARE(done.size(), 1);
        QCOMPARE(recorder.events, (QStringList{"signal", "callback"}));

        QTEST(http.getNetworkError(), "networkError");
        QTEST(http.getStatusCode(), "status");
        QTEST(http.getReasonPhrase(), "reason");
        QTEST(http.getResult(), "result");
        // The address for "closed" is plain HTTP too, so every other server name but "http" means
        // TLS.
        const bool overTls = server != "http" && server != "closed";
        // The same error code has two causes: over TLS the server turned the credentials down, on
        // plain HTTP the client declined to send them. Only the error text tells them apart.
        if (http.getNetworkError() == QNetworkReply::AuthenticationRequiredError)
            QCOMPARE(http.getErrorString(), overTls ? Http::AuthFailedText : Http::PlainLoginRefusedText);
        if (http.getResult().isEmpty())
            QVERIFY(logger.getLines().contains("No data received."));
        // Reached by the expired and not-yet-valid rows that set the flag. contains() compares
        // whole log lines, so the trailing space counts.
        if (ignoreSslErrors && http.getNetworkError() == QNetworkReply::NoError)
            QVERIFY(logger.getLines().contains("Ignored SSL errors : "));
        // The user name is logged only over TLS, and the refusal message only on plain HTTP; each
        // check also demands that the other case lacks the line.
        if (call.contains("Credentials")) {
            QCOMPARE(logger.getLines().contains("User = " + User), overTls);
            QCOMPARE(logger.getLines().contains("The server asked for a login over an unencrypted connection; the "
                                               "credentials are not sent."),
                     !overTls);
            // Joining the lines searches for the password anywhere in the text; contains() on the
            // list would only find a line equal to it.
            QVERIFY(!logger.getLines().join('\n').contains(Password));
        }

        if (!peer)
            return;
        QFETCH(int, requestCount);
        // Waits for the server to have recorded the expected number. The size check after it
        // catches surplus requests, including any in rows that expect none.
        QVERIFY(peer->waitForRequests(before + requestCount));
        const QList<QByteArray> received = peer->requests().mid(before);
        QCOMPARE(received.size(), requestCount);
        // last() below needs a list that is not empty.
        if (requestCount == 0)
            return;
        const QByteArray request = received.last();
        QTEST(request.left(request.indexOf("\r\n")), "requestLine");
        QTEST(LocalHttpServer::header(request, "Cookie"), "cookieHeader");
        QTEST(LocalHttpServer::header(request, "Content-Type"), "contentType");
        QTEST(LocalHttpServer::body(request), "requestBody");
        const QByteArray basic = "Basic " + (User + ':' + Password).toLatin1().toBase64();
        // Credentials go out only in reply to a challenge, so a single request must have no
        // Authorization header even when the call was given a login.
        QCOMPARE(LocalHttpServer::header(request, "Authorization"),
                 call.contains("Credentials") && requestCount > 1 ? basic : QByteArray());
    }

    // A server that accepts and stays silent, or sends its answer a byte at a
    // time, ends at the deadline; an answer over the limit ends as soon as it
    // is known to be one. All three count as no answer at all.
    void unanswered_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QString>("logLine");

        const int timeout = QNetworkReply::TimeoutError;
        // The 800 must agree with the limit passed to the Http constructor in unanswered().
        const QString deadline = "No complete answer within 800 ms; the request is abandoned.";
        QTest::newRow("silent") << "get" << Response::silence() << timeout << deadline;
        // Bytes keep arriving here, so the row proves that the deadline covers the whole answer
        // and does not start afresh with each byte.
        QTest::newRow("trickling, waiting post") << "postWithCredentialsAndWait"
                                                 << Response::trickle(300, QByteArray(200, 'a')) << timeout
                                                 << deadline;
        // 64 MiB is sixteen times the limit of 4194304 bytes. The limit must be noticed before the
        // 800 ms are over, or the error would be the time-out instead.
        QTest::newRow("huge") << "get" << Response::huge(64 * 1024 * 1024)
                              << int(QNetworkReply::UnknownContentError)
                              << "The answer is larger than 4194304 bytes; the request is abandoned.";
    }

    void unanswered()
    {
        QFETCH(QString, call);
        QFETCH(Response, response);
        LocalHttpServer &server = *m_servers.at("http");
        server.setResponse("/slow", response);

        Logger logger(m_dir.filePath("unanswered.log"));
        Http http(&logger, 800);
        QSignalSpy done(&http, &Http::downloadDone);
        // The get ignores "k=v", and no call in this table takes cookies, so an empty string does.
        QVERIFY(startRequest(http, call, server.url("/slow"), "k=v", QString()));
        if (!call.endsWith("AndWait"))
            QVERIFY(done.wait(10000));
        QCOMPARE(done.size(), 1);
        QTEST(http.getNetworkError(), "networkError");
        // Parts of an answer may have arrived by now, but an abandoned request must show neither a
        // status nor a partial text.
        QCOMPARE(http.getStatusCode(), -1);
        QCOMPARE(http.getResult(), QString());
        QFETCH(QString, logLine);
        QVERIFY2(logger.getLines().contains(logLine), qPrintable(logger.getLines().join('\n')));
    }

    // An answer ended by closing is not held ahead by the network layer: one
    // far past the limit ends as no answer, and the process's memory grows by
    // little more than the limit, however the request is waited for, even
    // while the reader falls behind for half a second.
    void answerWithoutLengthBoundedInMemory_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("framing");
        // Yields four rows, each call with each framing, named for example "get, close".
        for (const char *call : {"get", "postAndWait"})
            for (const char *framing : {"close", "chunked"})
                QTest::addRow("%s, %s", call, framing) << call << QByteArray(framing);
    }

    void answerWithoutLengthBoundedInMemory()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, framing);
        LocalHttpServer &server = *m_servers.at("http");
        // 1 << 30 is 1 GiB, 256 times the limit, so holding the answer in memory would stand out
        // clearly in the measurement.
        server.setResponse("/endless", Response::huge(Q_INT64_C(1) << 30, framing));
        Logger logger(m_dir.filePath("endless.log"));
        Http http(&logger);
        QSignalSpy done(&http, &Http::downloadDone);
        // Created before the request so that the growth is measured from here.
        const PeakMemory peak;
        QVERIFY(peak.isValid());
        // Must be a named object: a temporary would be destroyed at the end of its own statement,
        // before the request starts.
        const BusyReader slowReader(500);
        QVERIFY(startRequest(http, call, server.url("/endless"), "k=v", QString()));
        if (!call.endsWith("AndWait"))
            QVERIFY(done.wait(30000));
        QCOMPARE(done.size(), 1);
        QCOMPARE(http.getNetworkError(), int(QNetworkReply::UnknownContentError));
        QCOMPARE(http.getStatusCode(), -1);
        QCOMPARE(http.getResult(), QString());
        QVERIFY(logger.getLines().contains("The answer is larger than 4194304 bytes; the request is abandoned."));
        // Growth is in KiB, so the bound is 32 MiB: eight times the answer limit, to leave room
        // for buffers, yet a small part of the 1 GiB on offer.
        QVERIFY2(peak.growthKiB() < 32 * 1024, qPrintable(QString::number(peak.growthKiB()) + " KiB"));
    }

    // The largest answer taken is taken whole; the log shows its first kilobyte.
    void largestAnswerLoggedInPart()
    {
        LocalHttpServer &server = *m_servers.at("http");
        // Exactly the limit, the largest size that must still pass; the tests above cover sizes
        // beyond it.
        server.setResponse("/large", Response::huge(Http::MaxAnswerBytes));
        Logger logger(m_dir.filePath("large.log"));
        Http http(&logger);
        QSignalSpy done(&http, &Http::downloadDone);
        http.get(server.url("/large"));
        QVERIFY(done.wait(10000));
        QCOMPARE(http.getStatusCode(), 200);
        QCOMPARE(http.getResult(), QString(Http::MaxAnswerBytes, 'x'));
        // The whole line must match. The number 4194304 is written out here and in the two "larger
        // than" messages above, so a change to Http::MaxAnswerBytes means changing those texts
        // too.
        QVERIFY(logger.getLines().contains("Result = " + QString(Http::LoggedAnswerChars, 'x')
                                           + " [... 4194304 characters in all]"));
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the waits need, but no GUI. The moc
// output is included because the Q_OBJECT class is defined in this source file, and it must come
// after the class.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
