// Takes the README's screenshots of pages 0, 9 and 13 with the wizard driver,
// on a fixture configuration that no network of this machine fits, then of
// the menus' five dialogs:
//
//   tests/support/with-nm-double --generation 0.8 -- tests/config/run-from-temp-copy --
//       build/tests/wizard/bh_readme_screenshots docs/screenshots     (one line)
#include "TestMainWindow.h"
#include "WizardDriver.h"

#include "config/DoubleDevices.h"
#include "core/OsReleaseInfo.h"
#include "support/TestFiles.h"
#include "wizard/AboutDialog.h"
#include "wizard/Helpdesk.h"
#include "wizard/LogDialog.h"
#include "wizard/LogUploadInformation.h"
#include "wizard/PleaseWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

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

    // The dialogs as the menus open them, on the configuration just loaded.
    LogDialog log(&window, window.logger());
    AboutDialog about(window.parser(), &window);
    Helpdesk helpdesk(&window, window.parser(), window.logger());
    LogUploadInformation comment;
    QTest::keyClicks(comment.findChild<QPlainTextEdit *>(QStringLiteral("userCommentEdit")),
                     QStringLiteral("The network was not found after the wizard finished."));
    PleaseWait notice;
    const struct
    {
        QWidget *dialog;
        const char *name;
    } dialogs[] = {{&log, "log-dialog"},          {&about, "about-dialog"}, {&helpdesk, "helpdesk-dialog"},
                   {&comment, "log-upload-dialog"}, {&notice, "please-wait"}};
    int number = int(driver.screenshots().size());
    for (const auto &entry : dialogs) {
        entry.dialog->show();
        QTest::qWait(50);
        const QString path = QDir(QString::fromLocal8Bit(argv[1]))
                                 .filePath(QStringLiteral("%1-%2.png").arg(++number, 2, 10, QLatin1Char('0'))
                                               .arg(QLatin1String(entry.name)));
        if (!entry.dialog->grab().save(path))
            return 1;
        entry.dialog->hide();
        printf("%s\n", qPrintable(path));
    }
    return 0;
}
