// The settings that carry a profile's security parameters into the connection
// record: each takes one value of its record, transforms it and stores it in
// one field, exactly once through the worker's check, fix, check protocol.

#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/LinuxDot1XEAPTypeSetting.h"
#include "networkmanager/settings/LinuxDot1XInnerSetting.h"
#include "networkmanager/settings/LinuxDot1XOuterIDSetting.h"
#include "networkmanager/settings/LinuxKeyMgmt.h"
#include "networkmanager/settings/LinuxPeapForceVer.h"
#include "networkmanager/settings/LinuxSSIDPSKSetting.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A key management stored earlier in the run, to show what a refused keyword leaves.
const QString EarlierKeyMgmt = QStringLiteral("earlier");

// Builds the class a data row names. The setting gets the caller's own record, logger and
// connection as plain pointers, so those three have to outlive it.
std::unique_ptr<SettingsBase> makeSetting(const QString &className, ConfigSetting *record, Logger *logger,
                                          ConnectionSettings *connection)
{
    if (className == "LinuxDot1XEAPTypeSetting")
        return std::make_unique<LinuxDot1XEAPTypeSetting>(record, logger, nullptr, nullptr, connection);
    if (className == "LinuxDot1XInnerSetting")
        return std::make_unique<LinuxDot1XInnerSetting>(record, logger, nullptr, nullptr, connection);
    if (className == "LinuxDot1XOuterIDSetting")
        return std::make_unique<LinuxDot1XOuterIDSetting>(record, logger, nullptr, nullptr, connection);
    if (className == "LinuxSSIDPSKSetting")
        return std::make_unique<LinuxSSIDPSKSetting>(record, logger, nullptr, nullptr, connection);
    if (className == "LinuxPeapForceVer")
        return std::make_unique<LinuxPeapForceVer>(record, logger, nullptr, nullptr, connection);
    if (className == "LinuxKeyMgmt")
        return std::make_unique<LinuxKeyMgmt>(record, logger, nullptr, nullptr, connection);
    // A name without a branch gives null, which the caller's QVERIFY reports as a failed row
    // before anything is called on it.
    return nullptr;
}

// The field each class fills, as text.
QString fieldOf(const QString &className, const ConnectionSettings &connection)
{
    if (className == "LinuxDot1XEAPTypeSetting")
        return connection.getEap();
    if (className == "LinuxDot1XInnerSetting")
        return connection.getPhase2Auth();
    if (className == "LinuxDot1XOuterIDSetting")
        return connection.getAnonymousIdentity();
    if (className == "LinuxSSIDPSKSetting")
        return connection.getPsk();
    // The version is a number; as text it fits the same expected column as the other fields, so an
    // unset or failed version can be written as "-1".
    if (className == "LinuxPeapForceVer")
        return QString::number(connection.getPeapVersion());
    // Every other name ends here. A class added to makeSetting needs its own branch above, or its
    // rows would compare the key management, normally still "earlier".
    return connection.getKeyMgmt();
}

} // namespace

class TestDot1XSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and then calls fillsTheConnectionOnce once per row. Values are
    // streamed in the order of the columns, and each QFETCH has to repeat a column's name and
    // type.
    void fillsTheConnectionOnce_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("requiredValue");
        QTest::addColumn<QString>("additionalValue");
        QTest::addColumn<QString>("expected");
        // Lines that must be in the log, in no particular order. Additional lines do not fail a
        // row, and an empty list checks nothing.
        QTest::addColumn<QStringList>("expectedLog");

        // The whole list is lower-cased and logged as "peap;tls", but only the part before the
        // first semicolon is stored, "peap".
        QTest::newRow("EAP list in upper case") << "LinuxDot1XEAPTypeSetting" << "" << "PEAP;TLS" << "peap"
            << QStringList{"Config EAP type setting : peap;tls", "Setting EAP type to : peap"};
        QTest::newRow("EAP single method") << "LinuxDot1XEAPTypeSetting" << "" << "TTLS" << "ttls"
            << QStringList{"Config EAP type setting : ttls", "Setting EAP type to : ttls"};
        // The part before the first semicolon is empty here, so an empty type is stored; the
        // second method is not taken instead.
        QTest::newRow("EAP list starting with ;") << "LinuxDot1XEAPTypeSetting" << "" << ";peap" << ""
            << QStringList{"Setting EAP type to : "};
        QTest::newRow("EAP value kept unexpanded, untrimmed") << "LinuxDot1XEAPTypeSetting" << "" << " ${X}"
            << " ${x}" << QStringList{};

        // This class reads the required value, where the EAP type is read from the additional one;
        // the column a class ignores stays empty.
        QTest::newRow("inner method lower-cased") << "LinuxDot1XInnerSetting" << "MSCHAPv2" << "" << "mschapv2"
            << QStringList{"Setting inner type to mschapv2"};

        QTest::newRow("outer identity unchanged") << "LinuxDot1XOuterIDSetting" << "" << "Anon@Example.ORG"
            << "Anon@Example.ORG" << QStringList{"Setting outer id to Anon@Example.ORG."};

        // The trailing space belongs to the key and has to survive.
        QTest::newRow("PSK unchanged") << "LinuxSSIDPSKSetting" << "" << "Secret Key " << "Secret Key "
            << QStringList{"Setting PSK."};

        QTest::newRow("PEAP version 1") << "LinuxPeapForceVer" << "1" << "" << "1"
            << QStringList{"Forcing PEAP version to 1"};
        // Text that is no integer leaves the field at -1, and the setting still counts as applied.
        QTest::newRow("PEAP version in letters") << "LinuxPeapForceVer" << "one" << "" << "-1"
            << QStringList{"Forcing PEAP version to one", "Unable to convert 'one' to an integer!"};

        // The keyword is logged as the profile spells it, although it is matched without regard to
        // case.
        const QString keyLog = QStringLiteral("Setting key management type to : ");
        QTest::newRow("DOT1X_WEP") << "LinuxKeyMgmt" << "DOT1X_WEP" << "" << "ieee8021x"
            << QStringList{keyLog + "DOT1X_WEP"};
        // Open stores an empty string. The field starts as "earlier", so this differs from a
        // keyword that stored nothing.
        QTest::newRow("open in lower case") << "LinuxKeyMgmt" << "open" << "" << "" << QStringList{keyLog + "open"};
        QTest::newRow("wpa2_enterprise in lower case") << "LinuxKeyMgmt" << "wpa2_enterprise" << "" << "wpa-eap"
            << QStringList{};
        QTest::newRow("WPA_ENTERPRISE") << "LinuxKeyMgmt" << "WPA_ENTERPRISE" << "" << "wpa-eap" << QStringList{};
        QTest::newRow("WPA2_PERSONAL") << "LinuxKeyMgmt" << "WPA2_PERSONAL" << "" << "wpa-psk" << QStringList{};
        QTest::newRow("Wpa_Personal") << "LinuxKeyMgmt" << "Wpa_Personal" << "" << "wpa-psk" << QStringList{};
        // A refused keyword leaves the earlier value alone, yet the check after the fix must still
        // pass.
        QTest::newRow("WEP refused") << "LinuxKeyMgmt" << "wep" << "" << EarlierKeyMgmt
            << QStringList{"Configuration attempted to set WEP.  WEP isn't supported."};
        QTest::newRow("unknown keyword") << "LinuxKeyMgmt" << "WPA3" << "" << EarlierKeyMgmt
            << QStringList{"Unknown key management type requested : WPA3"};
        // Keywords are not trimmed, so " OPEN" is unknown. Of the two spaces in the expected line,
        // one ends the message and one belongs to the keyword.
        QTest::newRow("keyword with a space") << "LinuxKeyMgmt" << " OPEN" << "" << EarlierKeyMgmt
            << QStringList{"Unknown key management type requested :  OPEN"};
    }

    void fillsTheConnectionOnce()
    {
        QFETCH(QString, className);
        QFETCH(QString, requiredValue);
        QFETCH(QString, additionalValue);
        QFETCH(QString, expected);
        QFETCH(QStringList, expectedLog);

        // Declared before the logger, so the directory is removed only after the logger is gone.
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        Logger logger(logDir.filePath("test.log"));
        ConfigSetting record;
        record.setRequiredValue(requiredValue);
        record.setAdditionalValue(additionalValue);
        record.setIncorrectText("unused");
        ConnectionSettings connection;
        connection.setKeyMgmt(EarlierKeyMgmt);

        std::unique_ptr<SettingsBase> setting = makeSetting(className, &record, &logger, &connection);
        QVERIFY(setting);
        // The first check has to fail, since a setting that passes at once would never have its
        // fix run. The second passes because the fix ran, even where the value was refused.
        QVERIFY(!setting->check());
        QVERIFY(setting->canFix());
        setting->fix();
        QVERIFY(setting->check());

        QCOMPARE(fieldOf(className, connection), expected);
        const QStringList lines = logger.getLines();
        for (const QString &line : expectedLog)
            QVERIFY2(lines.contains(line), qPrintable(line));
        // The pre-shared key never reaches the log.
        if (className == "LinuxSSIDPSKSetting") {
            // An empty key would fail here on the first line, because every string contains the
            // empty one.
            for (const QString &line : lines)
                QVERIFY2(!line.contains(additionalValue), qPrintable(line));
        }
    }
};

// Runs the rows under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDot1XSettings)
#include "tst_dot1xsettings.moc"
