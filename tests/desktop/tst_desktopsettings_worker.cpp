// The desktop settings as the settings worker builds them from their ids: one
// profile with the interfaces file, a process, the clock's bounds, the server
// time and both proxies, run through the production setting table against the
// NetworkManager double.

#include "core/SystemUtils.h"
#include "core/WorkingFolder.h"
#include "core/config/Configuration.h"
#include "networkmanager/settings/CheckSettings.h"
#include "support/NmDouble.h"
#include "support/ParsedConfig.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The parts are joined as raw bytes without escaping, so they must not hold characters such as &
// or <. The incorrect text includes the id, which keeps it different for each setting.
QByteArray setting(const QByteArray &id, const QByteArray &required, const QByteArray &additional = QByteArray())
{
    return "<setting id=\"" + id + "\" is_required=\"true\"><incorrect_text>wrong " + id
           + "</incorrect_text><required_value>" + required + "</required_value><additional_value>" + additional
           + "</additional_value></setting>";
}

} // namespace

// The single test goes the worker's whole way: XML is parsed into a document, a Configuration
// picks the profile and the device, and the worker's thread runs the settings. The result is
// judged by an empty problem list and by the lines each setting leaves in the log.
class TestDesktopSettingsWorker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void everyClassChecked()
    {
        QVERIFY(m_dir.isValid());
        // Without the double the test stops here, before a device is added to it.
        QVERIFY2(!NmDouble::generation().isEmpty(), "run under tests/support/with-nm-double");
        const QString device = NmDouble::addEthernetDevice("bheth9", "bheth9", 100);

        // HOME must point at the temporary folder before the worker starts, so that the Firefox
        // setting finds the profile written below and not the user's own.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        // Path=p names the folder of the prefs.js written next. Its proxy type 2 is what the
        // required value 1 of the Firefox setting asks for, so the check passes without a fix.
        QVERIFY(writeFile(m_dir.filePath(".mozilla/firefox/profiles.ini"), "[Profile0]\nPath=p\n"));
        QVERIFY(writeFile(m_dir.filePath(".mozilla/firefox/p/prefs.js"), "user_pref(\"network.proxy.type\", 2);\n"));
        // No network applet is started by the test.
        QVERIFY(writeFile(m_dir.filePath("lsb-release"), "DISTRIB_ID=Fedora\n"));

        // The process to look for is this test itself, which is certain to be running during the
        // check.
        const QByteArray self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLatin1();
        // The process name and the clock's bounds travel in the additional value. Setting 80024
        // gets neither value, and the server time then logs that it lacks information without
        // becoming a problem.
        ParsedConfig config(configWithProfile(
            "<name>P</name><sections><section id=\"0\">" + setting("40041", "1") + setting("80004", "1", self)
            + setting("80020", "", "1/1/2000;1/1/2100") + setting("80024", "") + setting("80028", "1")
            + "</section></sections>"));
        QVERIFY(config.ok);
        Configuration configuration(&config.logger);
        configuration.setOsName(QStringLiteral("Ubuntu"));
        configuration.setOsVersion(QStringLiteral("22.04"));
        configuration.setNetworkIndex(0);
        configuration.setProfileIndex(0);
        configuration.setInterfaceType(QStringLiteral("1"));
        configuration.setDevicePath(device);

        CheckSettings worker(&config.logger, &config.document, &configuration, 0);
        SystemUtils::Paths paths;
        paths.lsbRelease = m_dir.filePath("lsb-release");
        worker.setSystemPaths(paths);
        // The spy is connected before start(), so a worker that ends at once is still recorded.
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        // wait() looks for a signal that arrives after the call. If the thread ended before that,
        // isFinished() still lets the test go on. The log and the problems are read only after
        // this point, when the thread no longer writes them.
        QVERIFY(finished.wait(20000) || worker.isFinished());

        const QStringList log = config.logLines();
        QVERIFY2(worker.getProblems().isEmpty(), qPrintable(log.join('\n')));
        const QStringList expected{
            "Checking interfaces file state for bheth9",  // or the file is absent:
            "Unable to open /etc/network/interfaces.",
            "Process '" + self + "' is running.  (And should be.)",
            "Clock is set within allowed bounds.",
            "Insufficient information to request timestamp from remote server.",
            "'" + m_dir.filePath(".mozilla/firefox/profiles.ini") + "' is readable.",
            // The browser's working file lies in the run's private folder.
            "'" + WorkingFolder::forRun().filePath("bhb_ff_profile.tmp") + "' is readable.",
            "Firefox proxy settings are correct.",
            "Autodetect isn't supported in the 'system' settings.  Returning true so we don't get stuck!",
        };
        QVERIFY(log.contains(expected[0]) || log.contains(expected[1]));
        // The first two lines are alternatives, checked above. Each of the others must appear, in
        // any order.
        for (const QString &line : expected.mid(2))
            QVERIFY2(log.contains(line), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestDesktopSettingsWorker)
#include "tst_desktopsettings_worker.moc"
