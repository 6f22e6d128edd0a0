// Takes the README's screenshots of pages 0, 9 and 13 with the wizard driver,
// on a fixture configuration that no network of this machine fits:
//
//   tests/support/with-nm-double --generation 0.8 -- tests/support/run-from-temp-copy --
//       build/tests/wizard/bh_readme_screenshots docs/screenshots     (one line)
#include "TestMainWindow.h"
#include "WizardDriver.h"

#include "config/DoubleDevices.h"
#include "core/OsReleaseInfo.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    QFile config(QCoreApplication::applicationDirPath() + QStringLiteral("/network_config.xml"));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(readFile(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/wifi-peap/network_config.xml"))) <= 0)
        return 1;
    config.close();
    QFile release(dir.filePath(QStringLiteral("lsb-release")));
    if (!release.open(QIODevice::WriteOnly))
        return 1;
    release.write("DISTRIB_ID=Debian\nDISTRIB_RELEASE=12\n");
    release.close();
    DoubleDevices::replace(QStringLiteral("wifi up"));

    TestMainWindow window(dir.filePath(QStringLiteral("wizard.log")), {1, 2, 3, 4, 5, 6, 8});
    window.setReleaseFiles({release.fileName(), dir.filePath(QStringLiteral("no-os-release"))});
    WizardDriver driver(&window, QString::fromLocal8Bit(argv[1]));
    window.show();
    window.setStartPage();
    driver.saveScreenshot(QStringLiteral("page-0"));
    if (!driver.waitForPanel(QStringLiteral("configNotFoundPage"), 30000))
        return 1;
    driver.saveScreenshot(QStringLiteral("page-9"));
    window.switchToPage(13);
    driver.saveScreenshot(QStringLiteral("page-13"));
    for (const QString &path : driver.screenshots())
        printf("%s\n", qPrintable(path));
    return 0;
}
