// Takes the README's screenshots of the configuration and authentication
// pages and their panels with the wizard driver, on the NetworkManager
// double and a local validation server that answers 404:
//
//   tests/support/with-nm-double --generation 0.9 --
//       build/tests/wizard/bh_road_screenshots docs/screenshots     (one line)
#include "RoadWindow.h"
#include "WizardDriver.h"

#include "support/LocalHttpServer.h"
#include "support/NmDouble.h"
#include "wizard/MainWindowForm.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Builds the wizard configuration both walks start from: one network with one wired entry and one
// profile. The three arguments are pasted in without escaping, so they must already be well-formed
// XML. The section with id 1 follows the caller's sections, so the profile has a section even when
// none are passed, as in failurePanel.
QByteArray document(const QByteArray &validationUrl, const QByteArray &sections, const QByteArray &options)
{
    return "<?xml version=\"1.0\"?><contents><content><network><name>Example University</name>"
           "<welcome_title>Example University Network Setup</welcome_title><network_items>"
           "<network_item migration_behavior=\"1\" completion_behavior=\"1\"><name>Campus Wired</name>"
           "<validation_url>"
           + validationUrl
           + "</validation_url><profiles><profile show_pre_creds=\"1\"><name>P</name><sections>" + sections
           + "<section id=\"1\"><setting id=\"40043\"><additional_value>Campus Wired</additional_value></setting>"
             "</section></sections></profile></profiles></network_item></network_items><options>"
           + options + "</options></network></content><checksum>0</checksum></contents>";
}

// Adds a wired device in state 30, below the 50, 70 and 100 that mainRoad moves it through later,
// and a saved connection for it, then hands both paths to the window's configuration. Both callers
// do this after start() and before goTo(). The returned path is what setDeviceState needs.
QString addDevice(RoadWindow &window, const QString &name)
{
    const QString device = NmDouble::addEthernetDevice(name, QStringLiteral("lo"), 30);
    NmDouble::SettingsMap settings;
    settings["connection"] = {{"id", "Campus Wired"}, {"type", "802-3-ethernet"}};
    window.configuration()->setNewConnectionPath(NmDouble::addSavedConnection(NmDouble::Service::Manager, settings));
    window.configuration()->setDevicePath(device);
    return device;
}

// Returns false so that a walk can report and stop in one statement, "return fail(...)".
bool fail(const char *what)
{
    fprintf(stderr, "%s\n", what);
    return false;
}

// Page 5 checking, the fix panel, page 6, the validate panel and the
// validation-failed panel, in the order a user meets them.
bool mainRoad(WizardDriver &driver, RoadWindow &window, const QString &configPath)
{
    // Lives until the walk returns, because the validation at its end still asks this server.
    LocalHttpServer server;
    if (!server.start())
        return fail("No validation server.");
    // Off before page 5 checks, so that the switch setting passed with true is not met and the fix
    // panel comes up.
    NmDouble::setWirelessHardwareEnabled(false);
    const QByteArray sections = "<section id=\"0\">" + hardwareSwitchSetting("The wireless switch must be on.", true)
                                + hardwareSwitchSetting("Optional: turn the wireless switch on as well.", false)
                                + "</section>";
    if (!window.start(configPath, document(server.url(QStringLiteral("/check")).toUtf8(), sections, QByteArray()),
                      QString(), QStringLiteral("1")))
        return fail("The configuration did not parse.");
    const QString device = addDevice(window, QStringLiteral("eth0"));

    window.goTo(5);
    // Saved before waitForPanel, which runs the event loop and would let page 5 move on to the fix
    // panel.
    driver.saveScreenshot(QStringLiteral("page-5"));
    if (!driver.waitForPanel(QStringLiteral("fixConfigPage"), 10000))
        return fail("No fix panel.");
    driver.saveScreenshot(QStringLiteral("panel-10-fix"));

    // The switch has to be on before the click, as the next wait expects the authentication page
    // and not the fix panel again.
    NmDouble::setWirelessHardwareEnabled(true);
    driver.click(QStringLiteral("manualFix_refresh"));
    if (!driver.waitForPanel(QStringLiteral("authenticate_page"), 10000))
        return fail("No authentication page.");
    driver.saveScreenshot(QStringLiteral("page-6"));

    // Configuring, then IP configuration: the address stage.
    NmDouble::setDeviceState(device, 50);
    NmDouble::setDeviceState(device, 70);
    if (!driver.waitForPanel(QStringLiteral("validate_page"), 10000))
        return fail("No validate panel.");
    driver.saveScreenshot(QStringLiteral("panel-7-validate"));
    // Sent after the validate panel is saved, since the activated state starts the validation, and
    // its 404 answer replaces that panel.
    NmDouble::setDeviceState(device, 100);
    if (!driver.waitForPanel(QStringLiteral("validationFailed"), 10000))
        return fail("No validation-failed panel.");
    driver.saveScreenshot(QStringLiteral("panel-12-validation-failed"));
    return true;
}

// The failure panel after the authentication's time-out ("334" at 1 second:
// the stage's time-out is one and a half seconds).
bool failurePanel(WizardDriver &driver, RoadWindow &window, const QString &configPath)
{
    if (!window.start(configPath, document(QByteArray(), QByteArray(), "<option id=\"334\">1</option>"), QString(),
                      QStringLiteral("1")))
        return fail("The configuration did not parse.");
    addDevice(window, QStringLiteral("eth1"));
    // No device state is changed after this, so the stage can end by its time-out alone; ten
    // seconds leave ample room for the one and a half.
    window.goTo(6);
    if (!driver.waitForPanel(QStringLiteral("attemptFailedPage"), 10000))
        return fail("No failure panel.");
    driver.saveScreenshot(QStringLiteral("panel-11-failed"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication takes its own options, such as -platform, out of argc, so the count checked
    // next covers the program's arguments.
    QApplication application(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // Holds the logs and configurations of both walks; it is declared before the windows so that
    // it is removed after they are gone.
    QTemporaryDir dir;
    const QString output = QString::fromLocal8Bit(argv[1]);
    QStringList shots;
    {
        RoadWindow window(dir.filePath(QStringLiteral("road.log")));
        WizardDriver driver(&window, output);
        if (!mainRoad(driver, window, dir.filePath(QStringLiteral("road.xml"))))
            return 1;
        shots += driver.screenshots();
    }
    {
        RoadWindow window(dir.filePath(QStringLiteral("failed.log")));
        // Numbering goes on where the first walk stopped: after its five screenshots this one
        // starts at 6, so the file is 06-panel-11-failed.png.
        WizardDriver driver(&window, output, int(shots.size()) + 1);
        if (!failurePanel(driver, window, dir.filePath(QStringLiteral("failed.xml"))) || driver.screenshots().isEmpty())
            return 1;
        shots += driver.screenshots();
    }
    // Paths are printed once both walks have succeeded, so a failed run leaves standard output
    // without a partial list.
    for (const QString &path : std::as_const(shots))
        printf("%s\n", qPrintable(path));
    return 0;
}
