// End to end against a real NetworkManager with a wired 802.1X authenticator
// (tests/support/with-real-nm --dot1x): the settings worker checks the wired
// PEAP profile of the fixtures, adapted to the harness's CA and user and named
// "Réseau Campus", in a home folder whose name is not ASCII, and writes its
// connection; the test activates it. The right password gets the interface its
// address; a CA other than the authenticator's, or a wrong password, is
// refused; no file the runs leave holds the password.

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "core/SystemUtils.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/RealNmDevice.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint Activated = 100;

// The supplicant's log from the given size on; the whole log from 0.
QByteArray supplicantLog(qsizetype from = 0)
{
    return readFile(RealNmDevice::env("BH_REALNM_SUPPLICANT_LOG")).mid(from);
}

// Every regular file below the directory.
QStringList filesBelow(const QString &directory)
{
    QStringList files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QString interfaceAddress()
{
    QProcess ip;
    ip.start("ip", {"-n", RealNmDevice::env("BH_REALNM_CLIENT_NETNS"), "-4", "-o", "addr", "show", "dev", RealNmDevice::env("BH_REALNM_IFACE")});
    ip.waitForFinished(5000);
    const QRegularExpressionMatch match =
        QRegularExpression("inet (\\d+\\.\\d+\\.\\d+\\.\\d+)/").match(QString::fromLatin1(ip.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

class TestCheckSettingsRealNm : public QObject
{
    Q_OBJECT

private:
    static constexpr int WaitMs = 30000;
    const QString NetworkName = QStringLiteral("Réseau Campus");

    // The fixture's wired PEAP profile under the network name, trusting the
    // CA in the PEM file given.
    bool writeProfile(const QString &path, const QString &caFile)
    {
        QByteArray xml = readFile(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/wired-peap/network_config.xml"));
        const QByteArray ca = readFile(caFile).trimmed();
        const int start = xml.indexOf("<unenforced_value>");
        const int end = xml.indexOf("</unenforced_value>");
        if (xml.isEmpty() || ca.isEmpty() || start < 0 || end < start)
            return false;
        xml.replace(start, end - start, "<unenforced_value>" + ca);
        xml.replace("Campus Wired", NetworkName.toUtf8());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml) == xml.size();
    }

    // One worker run over the profile trusting caFile with these credentials;
    // the new connection's path, or empty when the run did not write one.
    QString runWorker(const QString &caFile, const QString &password, QStringList *log)
    {
        const QString profilePath = m_dir.filePath("network_config.xml");
        if (!writeProfile(profilePath, caFile))
            return QString();
        Logger logger(programLog());
        XMLConfigParser parser(&logger);
        if (!parser.parse(profilePath))
            return QString();
        Configuration configuration(&logger);
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("22.04"));
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        // No loading page runs here, so the interface is chosen directly
        // instead of by auto-detection.
        configuration.setDevicePath(RealNmDevice::env("BH_REALNM_DEVICE_PATH"));
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setUserName(RealNmDevice::env("BH_REALNM_EAP_USER"));
        configuration.setPassword(password);

        CheckSettings worker(&logger, &parser, &configuration, 0);
        worker.setSystemPaths(m_systemPaths);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        if (!finished.wait(WaitMs))
            return QString();
        *log = logger.getLines();
        if (log->contains(QStringLiteral("nm-applet died.  Starting it back up.")))
            return QString();
        if (!worker.getProblems().isEmpty() || worker.m_criticalError)
            return QString();
        return configuration.getNewConnectionPath();
    }

    // After a failed authentication the authenticator ignores that client for
    // a minute; every activation comes from a fresh random address instead.
    static bool activate(const QString &connectionPath)
    {
        NmSettingsMap freshAddress;
        freshAddress.setValue("802-3-ethernet", "assigned-mac-address", "random");
        if (!NetworkManager(nullptr).updateSavedConnection(true, connectionPath, freshAddress, 0, 22.04f))
            return false;

        QDBusMessage call = QDBusMessage::createMethodCall(NmService, "/org/freedesktop/NetworkManager", NmService,
                                                           "ActivateConnection");
        call.setArguments({QVariant::fromValue(QDBusObjectPath(connectionPath)),
                           QVariant::fromValue(QDBusObjectPath(RealNmDevice::env("BH_REALNM_DEVICE_PATH"))),
                           QVariant::fromValue(QDBusObjectPath("/"))});
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Waits until the supplicant's log, from the offset on, holds the text.
    static bool waitForSupplicant(qsizetype offset, const QByteArray &text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!supplicantLog(offset).contains(text) && timer.elapsed() < WaitMs)
            QTest::qWait(200);
        return supplicantLog(offset).contains(text);
    }

    QString home() const { return m_dir.filePath(QStringLiteral("Zoë")); }
    QString programLog() const { return home() + QStringLiteral("/brightharbour.log"); }

    QTemporaryDir m_dir;
    SystemUtils::Paths m_systemPaths;

private slots:
    void initTestCase()
    {
        if (RealNmDevice::env("BH_REALNM_DOT1X") != QLatin1String("1"))
            QSKIP("needs tests/support/with-real-nm --dot1x");
        QVERIFY(m_dir.isValid());
        // The root certificate is installed under the home folder, whose name
        // is not ASCII; so is the network's.
        QVERIFY(QDir().mkpath(home()));
        qputenv("HOME", QFile::encodeName(home()));
        QVERIFY(QDir::setCurrent(home()));
        // A CA that did not sign the authenticator's certificate.
        QVERIFY(TestCa::runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", m_dir.filePath("foreign.key"), "-out", m_dir.filePath("foreign.pem"), "-subj",
                            "/CN=Foreign Root", "-days", "2"}));
        // A release the network applet is never started on: the host's must
        // not be started by the test.
        QFile release(m_dir.filePath("lsb-release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.write("DISTRIB_ID=Fedora\nDISTRIB_RELEASE=38\n");
        release.close();
        m_systemPaths.lsbRelease = release.fileName();
        m_systemPaths.osRelease = m_dir.filePath("no-os-release");
    }

    // NetworkManager takes the certificate path under the non-ASCII home and
    // network name, and the client authenticates.
    void rightPasswordGetsAddress()
    {
        const qsizetype offset = supplicantLog().size();
        QStringList log;
        const QString path = runWorker(RealNmDevice::env("BH_REALNM_CA_CERT"), RealNmDevice::env("BH_REALNM_EAP_PASSWORD"), &log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(activate(path));

        QElapsedTimer timer;
        timer.start();
        while (RealNmDevice::state() != Activated && timer.elapsed() < WaitMs)
            QTest::qWait(200);
        QVERIFY2(RealNmDevice::state() == Activated, supplicantLog(offset).right(3000).constData());
        QVERIFY(supplicantLog(offset).contains("CTRL-EVENT-EAP-SUCCESS"));
        QVERIFY(QFileInfo::exists(home() + "/.certificates/" + NetworkName + "-CA.der"));
        QString address;
        while ((address = interfaceAddress()).isEmpty() && timer.elapsed() < WaitMs)
            QTest::qWait(200);
        QVERIFY2(address.startsWith(QLatin1String("192.0.2.")), qPrintable(address));
    }

    // The next run finds the earlier run's connection by its name and
    // replaces it. The client checks the server: with a CA other than the one
    // that signed the authenticator's certificate it refuses, whatever the
    // password.
    void foreignCaRefused()
    {
        const qsizetype offset = supplicantLog().size();
        QStringList log;
        const QString path = runWorker(m_dir.filePath("foreign.pem"), RealNmDevice::env("BH_REALNM_EAP_PASSWORD"), &log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(activate(path));

        QVERIFY2(waitForSupplicant(offset, "CTRL-EVENT-EAP-TLS-CERT-ERROR"),
                 supplicantLog(offset).right(3000).constData());
        QVERIFY(!supplicantLog(offset).contains("CTRL-EVENT-EAP-SUCCESS"));
        QVERIFY(RealNmDevice::state() != Activated);
    }

    // The authenticator refuses the wrong password.
    void wrongPasswordRefused()
    {
        const qsizetype offset = supplicantLog().size();
        QStringList log;
        const QString path = runWorker(RealNmDevice::env("BH_REALNM_CA_CERT"), QStringLiteral("not-the-password"), &log);
        QVERIFY2(!path.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(activate(path));

        QVERIFY(waitForSupplicant(offset, "CTRL-EVENT-EAP-FAILURE"));
        QVERIFY(!supplicantLog(offset).contains("CTRL-EVENT-EAP-SUCCESS"));
        QVERIFY(RealNmDevice::state() != Activated);
    }

    // The runs leave the program log, the profile and the certificates behind:
    // none of them holds either password.
    void passwordsInNoFileLeft()
    {
        const QStringList files = filesBelow(m_dir.path());
        QVERIFY(files.contains(programLog()));
        for (const QString &file : files) {
            const QByteArray content = readFile(file);
            QVERIFY2(!content.contains(RealNmDevice::env("BH_REALNM_EAP_PASSWORD").toUtf8()), qPrintable(file));
            QVERIFY2(!content.contains("not-the-password"), qPrintable(file));
        }
    }
};

QTEST_GUILESS_MAIN(TestCheckSettingsRealNm)
#include "tst_checksettings_realnm.moc"
