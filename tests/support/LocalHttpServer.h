#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A loopback HTTP(S) server for tests (tests/support/http-test-server, run by
// Debian's python3): the test says how each path answers and reads back the
// bytes of every request the server received. The server process is started
// by start() and ended by its pid in stop() or the destructor.
//
//     LocalHttpServer server;
//     QVERIFY(server.start());
//     server.setResponse("/page", {200, "OK", {{"Content-Type", "text/plain"}}, "hello"});
//     ... request server.url("/page?x=1") ...
//     QVERIFY(server.waitForRequests(1));
//     QCOMPARE(server.requests().at(0), QByteArray("GET /page?x=1 HTTP/1.1\r\n..."));
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray reason; // empty: the standard phrase of the status
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false; // read the request, never answer

        static Response silence();
    };

    // The certificate files that makeCertificates() writes, by name: "server"
    // (localhost, 127.0.0.1, ::1), "expired", "notyetvalid", "wronghost"
    // (other.test only), "untrusted" (signed by a CA nobody trusts); the test
    // CA is "ca".
    struct Certificates
    {
        QString dir;
        QString pem(const QString &name) const { return dir + QLatin1Char('/') + name + QStringLiteral(".pem"); }
        QString key(const QString &name) const { return dir + QLatin1Char('/') + name + QStringLiteral(".key"); }
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    // Listens on 127.0.0.1 (port 0: a free one); with a certificate and key it
    // speaks TLS only. Returns once the server accepts connections.
    bool start(quint16 port = 0, const QString &certificate = QString(), const QString &key = QString());
    // Set before start(): the server runs in that named network namespace
    // ("ip netns exec") and listens on the address given there.
    void setNetworkNamespace(const QString &name, const QString &address)
    {
        m_netns = name;
        m_bindAddress = address;
    }
    void stop();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" + pathAndQuery; "https://localhost:PORT" with TLS,
    // so the certificate's host name matches.
    QString url(const QString &pathAndQuery) const;

    // How a path (without query; "*" for every other path) answers: each
    // request takes the next response, the last one repeating. Unscripted
    // paths answer 404.
    void setResponses(const QString &path, const QList<Response> &responses);
    void setResponse(const QString &path, const Response &response) { setResponses(path, {response}); }
    // Plays an enrollment server on the path: every 200 answer there gets the
    // client certificate for the request's form field "csr" appended to its
    // body, signed by this CA (certificate and key files), as PEM or as a
    // PKCS#7 block that also holds the CA's certificate; a request without a
    // certificate request is answered 400. An empty CA path stops it.
    void setSigning(const QString &path, const QString &caCertificate, const QString &caKey, bool pkcs7 = false);

    // The bytes of each complete request received so far, in order.
    QList<QByteArray> requests() const;
    // Waits (running the event loop) until at least count requests are in.
    bool waitForRequests(int count, int timeoutMs = 10000) const;
    // The body of a recorded request: what follows the blank line after its
    // headers.
    static QByteArray body(const QByteArray &request);

    // Writes the test certificates into dir with openssl.
    static bool makeCertificates(const QString &dir, Certificates *certificates);
    // Makes the process trust the CA certificate(s) in the file, for every
    // later TLS connection (the default TLS configuration).
    static bool trustCertificates(const QString &pemFile);

private:
    void writeScript();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_netns;
    QString m_bindAddress;
    int m_generation = 0;
    QMap<QString, QList<Response>> m_script;
    QMap<QString, QJsonObject> m_signing;
};
