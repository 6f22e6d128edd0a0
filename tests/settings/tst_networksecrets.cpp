// Several networks joined in one run: the settings worker with the real
// setting classes writes each connection to the NetworkManager double, and a
// local enrollment server signs the certificates. An EAP-TLS network's trusted
// root, certificate, key and key password never reach the next network's
// connection, and a second EAP-TLS network enrolls a certificate of its own.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/LocalHttpServer.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"
#include "support/TemporaryHome.h"
#include "support/TestCa.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Service = NmDouble::Service;

namespace {

// One element of a setting, its text escaped.
QByteArray value(const QByteArray &tag, const QByteArray &text)
{
    // Escaping matters for the enrollment URL: its "&csr=" has to stand in the XML as "&amp;csr=",
    // or the document would not be well formed.
    return "<" + tag + ">" + QString::fromUtf8(text).toHtmlEscaped().toUtf8() + "</" + tag + ">";
}

QByteArray setting(const QByteArray &id, const QByteArray &values)
{
    // Both arguments go in as they are, so values must already be markup made by value().
    return "<setting id=\"" + id + "\" is_required=\"true\"><incorrect_text>Setting " + id
        + " failed.</incorrect_text>" + values + "</setting>";
}

QByteArray item(const QByteArray &name, const QByteArray &settings)
{
    // The name is not escaped inside <name>, so it may hold no markup characters. Every network
    // gets exactly one profile, which is why the test can always choose profile 0.
    return "<network_item><name>" + name + "</name><profiles><profile><name>Wired</name><sections>"
           "<section id=\"1\">" + setting("40043", value("additional_value", name)) + settings + "</section>"
           "</sections></profile></profiles></network_item>";
}

// The "802-1x" group as the double saved it, with byte values as text.
QVariantMap dot1x(const NmDouble::SettingsMap &saved)
{
    // value() gives an empty group when the map has no "802-1x" entry, so a pass that saved
    // nothing and a connection without 802.1X settings both end as an empty result, which the
    // callers check first.
    QVariantMap group = saved.value(QStringLiteral("802-1x"));
    // Values change in place and keys stay, so the key comparison for the PEAP network still sees
    // the group exactly as saved.
    for (auto it = group.begin(); it != group.end(); ++it) {
        if (it.value().userType() == QMetaType::QByteArray)
            it.value() = QString::fromUtf8(it.value().toByteArray());
    }
    return group;
}

} // namespace

// A single test function drives three passes in a fixed order over one session, one parsed
// configuration and one enrollment server. That sharing is the point: whatever a pass leaves
// behind is there for the next one, and the connection read back from the double shows whether it
// got through.
class TestNetworkSecrets : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase only once the double is known to run; until then the pointer is
    // empty.
    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_tmp;
    SystemUtils::Paths m_paths;
    // The two authorities have separate roles: this one signs what the server hands out, while
    // m_trustedRoot only supplies the certificate text placed in the first network's
    // configuration.
    TestCa m_enrollmentCa{QStringLiteral("Enrollment CA")};
    TestCa m_trustedRoot{QStringLiteral("Lab Root CA")};
    LocalHttpServer m_server;

    // One pass of the settings worker over the chosen network; the saved
    // connection, or nothing when the pass wrote none.
    NmDouble::SettingsMap configure(ParsedConfig &config, Configuration &session)
    {
        // The worker is a thread of its own, so its paths are set before start().
        CheckSettings worker(&config.logger, &config.document, &session, 0);
        worker.setSystemPaths(m_paths);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        // wait() counts only signals that arrive after it is called. A worker that ended between
        // start() and wait() makes it return false, and isFinished() tells that case from a real
        // timeout.
        if (!finished.wait(60000) && !worker.isFinished())
            return {};
        if (!worker.getProblems().isEmpty() || session.getNewConnectionPath().isEmpty())
            return {};
        const QString path = session.getNewConnectionPath();
        // The session lives on into the next pass. Without clearing the path, a later pass that
        // wrote nothing would return the previous network's connection and look successful.
        session.setNewConnectionPath(QString());
        return NmDouble::savedSettings(Service::Manager, path);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test function too.
        if (NmDouble::generation() != QLatin1String("0.9"))
            QSKIP("needs tests/support/with-nm-double --generation 0.9");
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_enrollmentCa.isValid());
        QVERIFY(m_trustedRoot.isValid());
        QVERIFY(m_server.start());
        // Both calls name the path that the two EAP-TLS networks use: the first gives it the
        // signing authority, the second its status 200.
        m_server.setSigning(QStringLiteral("/enroll"), m_enrollmentCa.certificatePath(), m_enrollmentCa.keyPath());
        m_server.setResponse(QStringLiteral("/enroll"), LocalHttpServer::Response::answer(200));
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        // A release on which no network applet is started.
        QFile release(m_tmp.filePath(QStringLiteral("lsb-release")));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.write("DISTRIB_ID=Fedora\nDISTRIB_RELEASE=38\n");
        // Closing flushes the text to disk before a worker can read the file.
        release.close();
        QVERIFY(QDir(m_tmp.path()).mkpath(QStringLiteral("tmp")));
        m_paths.lsbRelease = release.fileName();
        // No file is created under this name, so lsb-release alone describes the release.
        m_paths.osRelease = m_tmp.filePath(QStringLiteral("os-release"));
        m_paths.tmpDir = m_tmp.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    }

    // reset() on an empty pointer does nothing, so this also holds after a skipped initTestCase.
    void cleanupTestCase() { m_home.reset(); }

    // EAP-TLS with its own trusted root, then PEAP, then EAP-TLS again, each
    // reached as the next-network completion reaches it.
    void eachNetworkKeepsItsOwnSecrets()
    {
        // The ${...} parts are plain text to C++ and reach the configuration unexpanded.
        const QByteArray enroll = m_server.url(QStringLiteral("/enroll")).toUtf8() + "?user=${USER_NAME}&csr=${CSR}";
        // The order of the items gives the network indexes 0, 1 and 2. Only "Lab TLS" carries a
        // trusted root (61302); "Dorm TLS" has the same enrollment URL but no root, so a CA in its
        // connection could only be a leftover.
        ParsedConfig config(configWithItems(
            item("Lab TLS", setting("40013", value("additional_value", "TLS"))
                                + setting("61302", value("additional_value", "AA:BB")
                                                       + value("unenforced_value", m_trustedRoot.certificate()))
                                + setting("61306", value("unenforced_value", enroll)))
            + item("Campus PEAP", setting("40013", value("additional_value", "PEAP"))
                                      + setting("40014", value("required_value", "MSCHAPV2")))
            + item("Dorm TLS", setting("40013", value("additional_value", "TLS"))
                                   + setting("61306", value("unenforced_value", enroll)))));
        QVERIFY(config.ok);

        // One session for all three passes; a fresh one for each would hide any secret carried
        // over.
        Configuration session(&config.logger);
        session.setOsName(QStringLiteral("Ubuntu"));
        session.setOsVersion(QStringLiteral("22.04"));
        session.setInterfaceType(QStringLiteral("1"));
        session.setUserName(QStringLiteral("alice"));
        session.setPassword(QStringLiteral("alice-password"));
        // Changes the two indexes and nothing else, leaving the rest of the session as the last
        // pass left it.
        const auto choose = [&session](int network) {
            session.setNetworkIndex(network);
            session.setProfileIndex(0);
        };

        choose(0);
        const QVariantMap lab = dot1x(configure(config, session));
        QVERIFY2(!lab.isEmpty(), qPrintable(config.logLines().join('\n')));
        QVERIFY(lab.value("ca-cert").toString().contains(QLatin1String("/.certificates/Lab TLS-CA")));
        QVERIFY(!lab.value("client-cert").toString().isEmpty());
        QCOMPARE(lab.value("private-key-password").toString().size(), 32);
        // The server's count keeps growing over the passes, so this 1 is the base for the 2
        // expected after the third.
        QCOMPARE(m_server.requests().size(), 1);

        choose(1);
        const QVariantMap campus = dot1x(configure(config, session));
        QVERIFY2(!campus.isEmpty(), qPrintable(config.logLines().join('\n')));
        // The complete group, not a sample: comparing the key lists makes any extra entry, such as
        // a leftover "client-cert" or "private-key", fail the test. QVariantMap keeps its keys
        // sorted, so the order written here does not matter.
        const QVariantMap expected{{"eap", QStringList{"peap"}},
                                   {"phase2-auth", "mschapv2"},
                                   {"identity", "alice"},
                                   {"password", "alice-password"},
                                   {"system-ca-certs", false}};
        QCOMPARE(campus.keys(), expected.keys());
        for (const QString &key : expected.keys())
            QVERIFY2(campus.value(key) == expected.value(key), qPrintable(key));

        choose(2);
        const QVariantMap dorm = dot1x(configure(config, session));
        QVERIFY2(!dorm.isEmpty(), qPrintable(config.logLines().join('\n')));
        // One request more than after the first network. With the Dorm_TLS file names below, it
        // shows that the PEAP pass enrolled nothing and this pass did not reuse the first
        // certificate.
        QCOMPARE(m_server.requests().size(), 2);
        // The space of "Dorm TLS" is an underscore in these file names, whereas the CA path
        // checked above keeps it.
        QVERIFY(dorm.value("client-cert").toString().contains(QLatin1String("Dorm_TLS")));
        QVERIFY(dorm.value("private-key").toString().contains(QLatin1String("Dorm_TLS")));
        QCOMPARE(dorm.value("private-key-password").toString().size(), 32);
        // Both lengths were checked to be 32, so this compares two real passwords and cannot pass
        // because one is missing.
        QVERIFY(dorm.value("private-key-password") != lab.value("private-key-password"));
        QVERIFY(!dorm.contains("ca-cert"));
        QCOMPARE(dorm.value("system-ca-certs"), QVariant(false));
    }
};

QTEST_GUILESS_MAIN(TestNetworkSecrets)
#include "tst_networksecrets.moc"
