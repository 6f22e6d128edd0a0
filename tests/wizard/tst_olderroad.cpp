// The older NetworkManager generation's whole road through the configuration
// and authentication pages: the settings worker writes the connection into
// GConf and the keyring (with-desktop-session), the double's user settings
// service serves it (--gconf-bridge), the authentication page activates it
// through the user settings service's name and follows the device to its
// address ("lo") and on to the connected page.
#include "RoadWindow.h"

#include "support/DesktopSession.h"
#include "support/NmDouble.h"
#include "wizard/MainWindowForm.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Service = NmDouble::Service;

const QByteArray Document =
    "<?xml version=\"1.0\"?><contents><content><network><name>N</name><network_items>"
    "<network_item migration_behavior=\"1\" completion_behavior=\"1\"><name>Net</name><profiles>"
    "<profile show_pre_creds=\"1\"><name>P</name><sections><section id=\"1\">"
    "<setting id=\"40043\" is_required=\"true\"><incorrect_text>name</incorrect_text>"
    "<additional_value>Campus Wired</additional_value></setting>"
    "<setting id=\"40013\" is_required=\"true\"><incorrect_text>eap</incorrect_text>"
    "<additional_value>PEAP</additional_value></setting>"
    "</section></sections></profile></profiles></network_item></network_items></network></content>"
    "<checksum>0</checksum></contents>";

// An announcement of a connection by one of the older settings services.
void announce(const QString &service, const QString &connectionPath)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/NetworkManagerSettings"),
                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    const QVariant path = QVariant::fromValue(QDBusObjectPath(connectionPath));
    message.setArguments({QStringLiteral("org.freedesktop.NetworkManagerSettings"), QStringLiteral("NewConnection"),
                          QStringLiteral("o"), QVariant::fromValue(QVariantList{path})});
    QDBusConnection::systemBus().call(message);
}

} // namespace

class TestOlderRoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (!DesktopSession::active())
            QSKIP("needs the private session of with-desktop-session");
    }

    void configurationToConnectedPage()
    {
        RoadWindow window(m_dir.filePath(QStringLiteral("road.log")));
        QVERIFY(window.start(m_dir.filePath(QStringLiteral("network_config.xml")), Document, QString(),
                             QStringLiteral("1"), QStringLiteral("10.04")));
        const QString device = NmDouble::addEthernetDevice(QStringLiteral("eth0"), QStringLiteral("lo"), 3);
        window.configuration()->setDevicePath(device);

        window.goTo(5);
        // The connection goes into GConf, so the user settings service announces
        // it; what the system settings service adds meanwhile is not it.
        announce(QStringLiteral("org.freedesktop.NetworkManagerSystemSettings"),
                 QStringLiteral("/org/freedesktop/NetworkManagerSettings/99"));
        QVERIFY2(QTest::qWaitFor([&] { return window.currentPageId() != 5; }, 40000),
                 qPrintable(window.logger()->getLines().join(QLatin1Char('\n'))));
        QCOMPARE(window.currentPageId(), 6);

        Configuration *session = window.configuration();
        const QString connection = session->getNewConnectionPath();
        const QStringList lines = window.logger()->getLines();
        QVERIFY(lines.contains(QStringLiteral("New connection can be found at object : ") + connection));
        QVERIFY(lines.filter(QStringLiteral("Doing a manual search for the connection.")).isEmpty());
        QVERIFY(connection.startsWith(QStringLiteral("/org/freedesktop/NetworkManagerSettings/")));
        const NmDouble::SettingsMap saved = NmDouble::savedSettings(Service::UserSettings, connection);
        QCOMPARE(saved["connection"].value("uuid").toString(), session->getConnectionUuid());
        QCOMPARE(saved["802-1x"].value("identity").toString(), QStringLiteral("alice"));
        QCOMPARE(DesktopSession::lookupSecret({{"connection-uuid", session->getConnectionUuid()},
                                               {"setting-name", "802-1x"},
                                               {"setting-key", "password"}}),
                 QByteArray("secret"));

        // Activated through the user settings service, without waiting for the answer.
        QVERIFY(QTest::qWaitFor([&] { return !NmDouble::calls(Service::Manager, "ActivateConnection").isEmpty(); },
                                5000));
        const NmDouble::Call activation = NmDouble::calls(Service::Manager, "ActivateConnection").value(0);
        QCOMPARE(activation.arguments.value(0).toString(), QStringLiteral("org.freedesktop.NetworkManagerUserSettings"));

        NmDouble::setDeviceState(device, 7);
        QVERIFY(QTest::qWaitFor([&] { return window.form()->processStack->currentIndex() == 7; }, 5000));
        NmDouble::setDeviceState(device, 8);
        QVERIFY2(QTest::qWaitFor([&] { return window.currentPageId() == 8; }, 5000),
                 qPrintable(window.logger()->getLines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestOlderRoad)
#include "tst_olderroad.moc"
