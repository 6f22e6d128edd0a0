// The wizard's own entry with the driver clicking through it, for
// scripts/demo on a machine without a display:
//
//   brightharbour_demo SCREENSHOT_DIR [wizard arguments...]
//
// Prints what it saw and the screenshots it saved; exits 0 when the walk
// ended on the connected page with the connection validated.
#include "WizardDriver.h"

#include "wizard/MainWindow.h"
#include "wizard/ProcessEntry.h"

#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s SCREENSHOT_DIR [wizard arguments...]\n", argv[0]);
        return 2;
    }
    const QString screenshots = QString::fromLocal8Bit(argv[1]);
    bool walked = false;

    // Made before the event loop runs, so that it answers the root warning
    // of the first turn; it goes before the window, as its box watcher needs
    // the application.
    std::unique_ptr<WizardDriver> driver;
    WizardOptions options;
    options.beforeEventLoop = [&](MainWindow &window) {
        driver = std::make_unique<WizardDriver>(&window, screenshots);
        QTimer::singleShot(0, &window, [&] {
            // The demo's configuration is made for its link: anything short of
            // a validated connection is a failure, and the report says where
            // the walk ended.
            walked = driver->walkConfigurationLoad() && driver->walkToCredentials() && driver->walkToConnected() &&
                     !driver->validationSkipped();
            for (const QString &line : driver->report())
                printf("%s\n", qPrintable(line));
            if (walked)
                printf("The connection was validated.\n");
            else if (driver->validationSkipped())
                printf("The connection was not validated.\n");
            printf("Screenshots in %s:\n", qPrintable(screenshots));
            for (const QString &path : driver->screenshots())
                printf("  %s\n", qPrintable(path));
            fflush(stdout);
            driver.reset();
            window.close();
        });
    };
    const int status = wizardMain(argc, argv, options);
    return status == 0 && walked ? 0 : 1;
}
