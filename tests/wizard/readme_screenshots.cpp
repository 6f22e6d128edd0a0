// Takes the README's screenshots with the wizard driver, in one walk on the
// page tests' configuration (tests/wizard/PagesConfig.h): page 0, the network
// list, the adapter list, the message, the credentials, the connected page
// after a stand-in configuration page, then Start Over to a network no
// profile of this machine fits (page 9), the internal-error page, and the
// menus' five dialogs.
//
//   tests/support/with-nm-double --generation 0.8 -- tests/support/run-from-temp-copy --
//       build/tests/wizard/bh_readme_screenshots docs/screenshots     (one line)
#include "PagesConfig.h"
#include "TestMainWindow.h"
#include "WizardDriver.h"

#include "config/DoubleDevices.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "support/FixtureConfigs.h"
#include "support/NmDouble.h"
#include "wizard/AboutDialog.h"
#include "wizard/Helpdesk.h"
#include "wizard/LogDialog.h"
#include "wizard/LogUploadInformation.h"
#include "wizard/MainWindowForm.h"
#include "wizard/PleaseWait.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The next panel shows, or the walk ends with a message.
bool expect(WizardDriver &driver, const char *panel)
{
    if (driver.currentPanel() == QLatin1String(panel))
        return true;
    fprintf(stderr, "expected the panel %s, found %s\n", panel, qPrintable(driver.currentPanel()));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    if (!FixtureConfigs::writeBesideProgram(PagesConfig::text()))
        return 1;
    DoubleDevices::replace(QStringLiteral("wifi down, wifi down"));

    TestMainWindow window(dir.filePath(QStringLiteral("wizard.log")), {5, 6});
    Ui::MainWindow *ui = window.form();
    WizardDriver driver(&window, QString::fromLocal8Bit(argv[1]));
    window.show();
    window.setStartPage();
    driver.saveScreenshot(QStringLiteral("page-0"));
    if (!driver.waitForPanel(QStringLiteral("networkselection_page"), 30000))
        return 1;

    driver.chooseEntry(QStringLiteral("networkSelect"), 0);
    driver.saveScreenshot(QStringLiteral("page-1"));
    driver.click(QStringLiteral("networkselect_continue"));
    if (!expect(driver, "adapterselect_page"))
        return 1;
    driver.chooseEntry(QStringLiteral("adapterSelectWidget"), 0);
    driver.saveScreenshot(QStringLiteral("page-2"));
    driver.click(QStringLiteral("adapterselect_continue"));
    if (!expect(driver, "message_page"))
        return 1;
    driver.saveScreenshot(QStringLiteral("page-3"));
    window.configuration()->setSsid(QStringLiteral("campus-secure")); // as the configuration would name it
    driver.click(QStringLiteral("message_continue"));
    if (!expect(driver, "welcome_page"))
        return 1;
    ui->welcomeGetUsername->setText(QStringLiteral("alice"));
    ui->welcomeGetPassword->setText(QStringLiteral("correct horse"));
    driver.saveScreenshot(QStringLiteral("page-4"));
    driver.click(QStringLiteral("welcomeContinueButton"));

    // The configuration page would have written and activated the connection;
    // the device on "lo" has an address to show.
    window.configuration()->setDevicePath(NmDouble::addWifiDevice(
        QStringLiteral("wlan9"), QStringLiteral("lo"), DoubleDevices::stateNumber(QStringLiteral("up"))));
    window.configuration()->m_migrate = 1;
    window.standIn()->finish(8);
    if (!expect(driver, "connected_page"))
        return 1;
    driver.saveScreenshot(QStringLiteral("page-8"));

    window.switchToPage(1);
    driver.chooseEntry(QStringLiteral("networkSelect"), 2);
    driver.click(QStringLiteral("networkselect_continue"));
    if (!expect(driver, "configNotFoundPage"))
        return 1;
    driver.saveScreenshot(QStringLiteral("page-9"));
    window.switchToPage(13);
    driver.saveScreenshot(QStringLiteral("page-13"));
    for (const QString &path : driver.screenshots())
        printf("%s\n", qPrintable(path));

    // The dialogs as the menus open them, on the configuration of the walk
    // with a helpdesk contact block added.
    XMLConfigParser *parser = window.parser();
    parser->setContactMessage(QStringLiteral("Our help desk is open every day from 8 am to 8 pm."));
    parser->setContactName(QStringLiteral("Example University Help Desk"));
    parser->setContactPhone(QStringLiteral("+1 555 0100"));
    parser->setContactEmail(QStringLiteral("helpdesk@example.edu"));
    parser->setContactIm(QStringLiteral("helpdesk@chat.example.edu"));
    parser->setContactUrl(QStringLiteral("https://help.example.edu"));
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
    for (const auto &entry : dialogs) {
        entry.dialog->show();
        QTest::qWait(50);
        const QString path = driver.saveScreenshot(QLatin1String(entry.name), entry.dialog);
        if (path.isEmpty())
            return 1;
        entry.dialog->hide();
        printf("%s\n", qPrintable(path));
    }
    return 0;
}
