// Reading the enrollment server's answers with the real openssl command, on
// certificates made by a test CA: PEM answers give their first certificate,
// PKCS#7 answers every certificate, and the user's certificate is told from
// the CA's. Temporary files never stay in the working directory.

#include "core/Logger.h"
#include "server/AdaptCertificates.h"
#include "support/StandInCommands.h"
#include "support/TestCa.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestAdaptCertificates : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCa> m_ca;
    QByteArray m_user;
    QByteArray m_other;
    QTemporaryDir m_workDir;
    std::unique_ptr<Logger> m_logger;

    std::unique_ptr<AdaptCertificates> adapter()
    {
        return std::make_unique<AdaptCertificates>(m_logger.get(), m_workDir.path());
    }
    bool logged(const QString &line) const { return m_logger->getLines().contains(line); }
    static QString text(const QByteArray &pem) { return QString::fromLatin1(pem.trimmed()); }

private slots:
    void initTestCase()
    {
        m_ca = std::make_unique<TestCa>();
        QVERIFY(m_ca->isValid());
        m_user = m_ca->issueUserCertificate(QStringLiteral("alice"));
        m_other = m_ca->issueUserCertificate(QStringLiteral("bob"));
        QVERIFY(!m_user.isEmpty() && !m_other.isEmpty());
    }

    void init() { m_logger = std::make_unique<Logger>(m_workDir.filePath(QStringLiteral("test.log"))); }

    void cleanup()
    {
        m_logger.reset();
        QCOMPARE(QDir(m_workDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("test.log")});
    }

    void identity_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("element") << "<r><identity>alice</identity></r>" << "alice" << QString();
        QTest::newRow("no opening tag") << "<r>alice</identity>" << QString() << "Identity tag not found.";
        QTest::newRow("no closing tag") << "<identity>alice" << QString()
                                        << "Closing identity tag not found.  XML data may be bad.";
        QTest::newRow("closing tag first") << "</identity><identity>alice" << "alice" << QString();
    }

    void identity()
    {
        QFETCH(QString, answer);
        QFETCH(QString, identity);
        QFETCH(QString, logLine);
        QCOMPARE(adapter()->getIdentity(answer), identity);
        if (!logLine.isEmpty())
            QVERIFY(logged(logLine));
    }

    // Only the first certificate of a PEM answer is taken, without the text
    // around it.
    void pemAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("one") << "<r>" + text(m_user) + "</r>" << true << QString();
        QTest::newRow("two") << text(m_user) + "\n" + text(m_other) << true << QString();
        QTest::newRow("no begin") << "no certificate" << false << "Unable to find PEM header in stream!";
        QTest::newRow("no end") << text(m_user).left(200) << false << "Unable to find PEM footer in stream!";
    }

    void pemAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, added);
        QFETCH(QString, logLine);
        auto certificates = adapter();
        QCOMPARE(certificates->addPemCertificates(answer), added);
        QCOMPARE(certificates->count(), added ? 1 : 0);
        if (added) {
            QCOMPARE(certificates->getCertificate(0), text(m_user));
            QCOMPARE(certificates->findUserCertificate(), 0);
        } else {
            QVERIFY(logged(logLine));
            QCOMPARE(certificates->findUserCertificate(), -1);
            QCOMPARE(certificates->getCertificate(-1), QString());
            QVERIFY(logged(QStringLiteral("Certificate not found!  Index < 0.")));
        }
    }

    // A PKCS#7 answer with the CA first: both come out, the user's is found.
    void pkcs7Answer()
    {
        const QByteArray pkcs7 = m_ca->pkcs7({m_ca->certificate(), m_user});
        QVERIFY(pkcs7.contains("-----BEGIN PKCS7-----"));
        auto certificates = adapter();
        QVERIFY(certificates->addPkcs7Certificates("<answer>\n" + QString::fromLatin1(pkcs7) + "</answer>"));
        QCOMPARE(certificates->count(), 2);
        QVERIFY(certificates->isCaCertificate(0));
        QVERIFY(!certificates->isCaCertificate(1));
        QCOMPARE(certificates->findUserCertificate(), 1);
        QCOMPARE(certificates->getCertificate(1), text(m_user));
        QCOMPARE(certificates->getCertificate(0), text(m_ca->certificate()));
    }

    // openssl printing a begin marker without an end: the list stops there.
    void beginMarkerWithoutEnd()
    {
        StandInCommands commands;
        commands.add(QStringLiteral("openssl"),
                     "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
                     "printf '%s\\n' '" + m_user.trimmed() + "' '-----BEGIN CERTIFICATE-----' 'MIIB' >\"$out\"");
        auto certificates = adapter();
        QVERIFY(certificates->convertPkcs7(QStringLiteral("-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----")));
        QCOMPARE(certificates->count(), 1);
        QCOMPARE(certificates->getCertificate(0), text(m_user));
    }

    void failedPkcs7Conversion()
    {
        auto certificates = adapter();
        QVERIFY(!certificates->addPkcs7Certificates(QStringLiteral("-----BEGIN PKCS7-----\nnot base64\n-----END PKCS7-----")));
        QVERIFY(logged(QStringLiteral("Unable to convert certificate from PKCS#7 to PEM.")));
        QCOMPARE(certificates->count(), 0);
        QVERIFY(!certificates->addPkcs7Certificates(QStringLiteral("-----BEGIN PKCS7-----")));
        QVERIFY(logged(QStringLiteral("Unable to find PKCS#7 footer in stream.")));
    }

    // A certificate openssl cannot read counts as the user's.
    void unreadableCertificateCountsAsUsers()
    {
        auto certificates = adapter();
        QVERIFY(certificates->addCertificate(QStringLiteral("-----BEGIN CERTIFICATE-----\nxx\n-----END CERTIFICATE-----\n")));
        QCOMPARE(certificates->findUserCertificate(), 0);
        QVERIFY(logged(QStringLiteral("Unable to call openssl to parse certificate data.")));
    }
};

QTEST_GUILESS_MAIN(TestAdaptCertificates)
#include "tst_adaptcertificates.moc"
