/*
 * Pins down what the settings base class answers on its own: its check fails, it offers no fix,
 * and its description is the record's incorrect text, or empty without a record.
 */
#include "core/config/ConfigSetting.h"
#include "networkmanager/settings/SettingsBase.h"

#include <QtTest>

class TestSettingsBase : public QObject
{
    Q_OBJECT

private slots:
    void baseReportsAnUnfixableProblem()
    {
        ConfigSetting record;
        record.setIncorrectText("The clock is wrong.");
        SettingsBase setting(&record, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(!setting.check());
        QVERIFY(!setting.canFix());
        QCOMPARE(setting.description(), QString("The clock is wrong."));
        QCOMPARE(setting.getErrorCode(), -1);
        QCOMPARE(setting.getErrorText(), QString("None"));
    }

    void descriptionWithoutRecordIsEmpty()
    {
        SettingsBase setting(nullptr, nullptr, nullptr, nullptr, nullptr);
        // A null and an empty QString compare equal, so either one passes.
        QCOMPARE(setting.description(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsBase)
#include "tst_settingsbase.moc"
