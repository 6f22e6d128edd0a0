// Pages 1, 2 and 3 driven through the main window with clicks: the network
// list (hidden networks, the stored index, presets), the adapter list (kinds,
// Show all, routing), the message page, and a walk from page 0 to the
// credentials and back. Devices come from the NetworkManager double; the
// walk reads the configuration from the test's own application directory.
#include "PagesConfig.h"
#include "TestMainWindow.h"
#include "WizardDriver.h"

#include "config/DoubleDevices.h"
#include "core/config/Configuration.h"
#include "support/FixtureConfigs.h"
#include "support/MessageBoxAnswerer.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/NetNamePainter.h"
#include "wizard/pages/NetworkNameDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSet<int> StandIns = {0, 5, 6, 8};

// The viewport is clicked rather than the list, since visualItemRect() gives viewport coordinates.
// A row past the end yields a null item, which is caught before use. QVERIFY2 leaves only this
// helper, so the calling test runs on after a failure and its next check fails as well.
void clickEntry(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    QVERIFY2(item, qPrintable(QStringLiteral("no row %1").arg(row)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Clicks the link of a label that shows one link from its left edge.
void clickLink(QLabel *label)
{
    // Six pixels from the left edge falls inside the link text even when the label is much wider
    // than its text, where a click in the middle could miss.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
}

// Reads the names in row order. The display role holds a NetNamePainter instead of a string, so
// the value is unpacked and its m_name taken.
QStringList listedNetworks(Ui::MainWindow *ui)
{
    QStringList names;
    for (int row = 0; row < ui->networkSelect->count(); ++row)
        names.append(ui->networkSelect->item(row)->data(Qt::DisplayRole).value<NetNamePainter>().m_name);
    return names;
}

QStringList adapterRows(Ui::MainWindow *ui)
{
    QStringList rows;
    for (int row = 0; row < ui->adapterSelectWidget->count(); ++row)
        rows.append(ui->adapterSelectWidget->item(row)->text());
    return rows;
}

// Keeps the order of the paths, so devices[1] in a test is the second device in the description
// given to DoubleDevices::replace().
QStringList interfaces(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(DoubleDevices::interfaceOf(path));
    return names;
}

} // namespace

// QTest runs the slots on one object, so the directory and the log counter are shared by all
// tests, while each test builds its own window. The device set is replaced before the window is
// constructed, so that the window never sees devices from an earlier test.
class TestSelectionPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented before use, so the first window logs to pages1.log and the next to pages2.log. A
    // test that reads its log file therefore finds only lines of its own window.
    int m_logs = 0;
    QString newLogPath() { return m_dir.filePath(QStringLiteral("pages%1.log").arg(++m_logs)); }

    // A window on a stand-in page 0 with the configuration loaded, which
    // then finishes to the page.
    void startOn(TestMainWindow &window, int page, const PagesConfig::Campus &campus = PagesConfig::Campus())
    {
        // The order matters: isVisible() and the clicks need a shown window, setStartPage() has to
        // run before standIn() is used, and the configuration must be loaded before the target
        // page opens and fills its list from it.
        window.show();
        window.setStartPage();
        QVERIFY(PagesConfig::load(window.parser(), m_dir.filePath(QStringLiteral("network_config.xml")), campus));
        window.standIn()->finish(page);
        QCOMPARE(window.currentPageId(), page);
    }

    static bool logged(TestMainWindow &window, const QString &line)
    {
        // Looks through everything this window has logged so far, so it proves that a line was
        // written but not when.
        return window.logger()->getLines().contains(line);
    }

private slots:
    void hiddenNetworks()
    {
        DoubleDevices::replace(QStringLiteral("wifi down, wifi down"));
        // Created before the click that opens the box. describe() then returns the title and the
        // text joined by a colon.
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), StandIns);
        startOn(window, 1);
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->processStack->currentWidget(), ui->networkselection_page);
        QCOMPARE(listedNetworks(ui), (QStringList{"Campus Secure", "Campus Direct", "Lab Network"}));
        QVERIFY(ui->networkSelect->selectedItems().isEmpty());

        // With no row selected, Continue must show the box, stay on page 1 and leave the network
        // index at -1, the value for no choice.
        QTest::mouseClick(ui->networkselect_continue, Qt::LeftButton);
        QCOMPARE(boxes.describe(),
                 QStringLiteral("Selection Needed: You must select a network to join before continuing."));
        QCOMPARE(window.currentPageId(), 1);
        QCOMPARE(window.configuration()->getNetworkIndex(), -1);

        // The menu action has to do two things: set the flag in the configuration and refresh the
        // open page. The kiosk entry then appears at row 0 and moves the other three down by one.
        ui->actionShow_Hidden_Networks->trigger();
        QVERIFY(window.configuration()->getShowHiddenNetworks());
        QVERIFY(logged(window, QStringLiteral("Called NetworkSelectPage update.")));
        QCOMPARE(listedNetworks(ui), (QStringList{"Kiosk Network", "Campus Secure", "Campus Direct", "Lab Network"}));
    }

    // An entry grows with its wrapped description; a selected one is filled
    // with the highlight behind the texts; other data is drawn as usual.
    void listEntries()
    {
        // Has to run before the lookup by name below, which finds only registered types.
        NetNamePainter::registerType();
        QVERIFY(QMetaType::fromName("NetNamePainter").isValid());
        const NetNamePainter shortEntry(QStringLiteral("Campus"), QStringLiteral("Short."));
        const NetNamePainter longEntry(QStringLiteral("Campus"), QStringLiteral("A long description. ").repeated(12));
        // Twelve repeats of 20 characters make 240, enough to wrap over several lines. The margin
        // of 20 pixels keeps a small difference in metrics from passing as growth.
        QVERIFY(longEntry.sizeHint().height() > shortEntry.sizeHint().height() + 20);

        QListWidget list;
        auto *delegate = new NetworkNameDelegate(&list);
        auto *entry = new QListWidgetItem(&list);
        entry->setData(Qt::DisplayRole, QVariant::fromValue(longEntry));
        // Both items are created with the list as parent, which adds them as rows 0 and 1 and
        // makes the list their owner.
        auto *plain = new QListWidgetItem(QStringLiteral("plain text"), &list);
        QStyleOptionViewItem option;
        // The rectangle starts at the origin and is as high as the entry asks for, so an image of
        // the same size holds the whole drawing.
        option.rect = QRect(0, 0, 360, longEntry.sizeHint().height());
        option.palette.setColor(QPalette::Highlight, Qt::red);
        QCOMPARE(delegate->sizeHint(option, list.indexFromItem(entry)), longEntry.sizeHint());
        QVERIFY(delegate->sizeHint(option, list.indexFromItem(plain)) != longEntry.sizeHint());

        for (const bool selected : {false, true}) {
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            QImage image(option.rect.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            delegate->paint(&painter, option, list.indexFromItem(entry));
            // Painting is ended before the pixels are read, so the image is complete and no longer
            // in use by the painter.
            painter.end();
            // The texts start at the left and top, so a pixel two in from the bottom right corner
            // shows the background alone: red when selected, white otherwise.
            const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
            QCOMPARE(corner, selected ? QColor(Qt::red) : QColor(Qt::white));
            // Text was drawn on top of the fill: some pixels are neither.
            bool text = false;
            // Searches the left 200 of the 360 columns for a pixel that differs from the corner
            // and stops at the first. If the fill were painted over the texts, none would be
            // found.
            for (int y = 0; y < image.height() && !text; ++y) {
                for (int x = 0; x < 200 && !text; ++x)
                    text = image.pixelColor(x, y) != corner;
            }
            QVERIFY(text);
        }
    }

    // The hidden network comes first in the document: the entry's network
    // index is not its row. A network without a message, whose interface
    // must be picked, takes the path 1, 2, 4; Back leads the same way home.
    void pathThroughTheAdapterPageAndBack()
    {
        // Two Wi-Fi devices leave the choice of interface open, which is what brings up page 2.
        const QStringList devices = interfaces(DoubleDevices::replace(QStringLiteral("wifi down, wifi down")));
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), StandIns);
        startOn(window, 1);
        Ui::MainWindow *ui = window.form();
        Configuration *config = window.configuration();

        // With the hidden kiosk network left out, row 1 is Campus Direct, although it is the third
        // network in the document. Storing the row as the index would select Campus Secure
        // instead.
        clickEntry(ui->networkSelect, 1);
        QTest::mouseClick(ui->networkselect_continue, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 2);
        QCOMPARE(config->getNetworkIndex(), PagesConfig::CampusDirect);
        QVERIFY(logged(window, QStringLiteral("Selected network 'Campus Direct'.")));
        QVERIFY(logged(window, QStringLiteral("Going to page 2")));
        QCOMPARE(config->getUserName(), QString()); // the adapter page copies the presets

        QCOMPARE(ui->processStack->currentWidget(), ui->adapterselect_page);
        QVERIFY(ui->adapterselect_back->isVisible());
        QCOMPARE(adapterRows(ui), (QStringList{QStringLiteral("Wireless using '%1'.").arg(devices[0]),
                                               QStringLiteral("Wireless using '%1'.").arg(devices[1])}));
        QTest::mouseClick(ui->adapterselect_continue, Qt::LeftButton);
        QCOMPARE(boxes.describe(),
                 QStringLiteral("Selection Needed: Please select the type of connection you would like to set up."));
        QCOMPARE(window.currentPageId(), 2);

        clickEntry(ui->adapterSelectWidget, 1);
        QTest::mouseClick(ui->adapterselect_continue, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 4);
        // The configuration keeps the device path while the list shows interface names, so the
        // path is turned into a name before comparing.
        QCOMPARE(DoubleDevices::interfaceOf(config->getDevicePath()), devices[1]);
        QCOMPARE(config->getInterfaceType(), QStringLiteral("2"));
        QCOMPARE(config->getProfileIndex(), 0);
        QCOMPARE(config->getUserName(), QStringLiteral("campus-guest"));
        QVERIFY(logged(window, QStringLiteral("Configuring for adapter '%1'.").arg(devices[1])));

        // Returning to page 2 fills the list again; two rows, not four, show that the old entries
        // were cleared first.
        QTest::mouseClick(ui->welcomeBackButton, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 2);
        QCOMPARE(adapterRows(ui).size(), 2);
        QTest::mouseClick(ui->adapterselect_back, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 1);
        QCOMPARE(listedNetworks(ui).size(), 3);
        QVERIFY(window.backList().isEmpty());
    }

    // A Wi-Fi-only network lists Wi-Fi devices; Show all lists the wired
    // ones first. A wired pick stores the interface and the presets, then
    // ends on page 9.
    void showAllAndAWiredPick()
    {
        // The wired device sits between the two wireless ones, so devices[1] is the wired
        // interface and the expected orders below cannot come from the device order alone.
        const QStringList devices =
            interfaces(DoubleDevices::replace(QStringLiteral("wifi down, eth down, wifi down")));
        TestMainWindow window(newLogPath(), StandIns);
        startOn(window, 1);
        Ui::MainWindow *ui = window.form();
        clickEntry(ui->networkSelect, 1);
        QTest::mouseClick(ui->networkselect_continue, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 2);
        QCOMPARE(adapterRows(ui), (QStringList{QStringLiteral("Wireless using '%1'.").arg(devices[0]),
                                               QStringLiteral("Wireless using '%1'.").arg(devices[2])}));

        // The rows change from devices 0, 2 to 1, 0, 2: grouped by kind, with the wireless ones
        // still in their own order.
        clickLink(ui->adapterSelectShowAll);
        QVERIFY(logged(window, QStringLiteral("User clicked on 'Show All' on adapter widget.")));
        QCOMPARE(adapterRows(ui), (QStringList{QStringLiteral("Wired using '%1'.").arg(devices[1]),
                                               QStringLiteral("Wireless using '%1'.").arg(devices[0]),
                                               QStringLiteral("Wireless using '%1'.").arg(devices[2])}));

        clickEntry(ui->adapterSelectWidget, 0);
        QTest::mouseClick(ui->adapterselect_continue, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 9);
        // The network has no wired profile, so the path ends on page 9. The interface type, "1"
        // here against "2" for wireless, and the user name are stored all the same.
        QVERIFY(logged(window, QStringLiteral("Unable to find a matching profile for interface '%1'.").arg(devices[1])));
        QCOMPARE(window.configuration()->getInterfaceType(), QStringLiteral("1"));
        QCOMPARE(window.configuration()->getUserName(), QStringLiteral("campus-guest"));
    }

    // The hidden kiosk network carries a preset user name and a scrambled
    // password: copied where the session holds none, the command line wins.
    void presets_data()
    {
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("userName");

        QTest::newRow("interface found") << "wifi down" << QStringList() << "kiosk01";
        QTest::newRow("command line wins") << "wifi down" << QStringList{"-username", "alice"} << "alice";
        QTest::newRow("interface picked on page 2") << "wifi down, wifi down" << QStringList() << "kiosk01";
    }

    // Runs once per data row. The rows with one interface go straight from page 1 to 5; the row
    // with two passes through page 2.
    void presets()
    {
        QFETCH(QString, devices);
        QFETCH(QStringList, arguments);
        QFETCH(QString, userName);

        DoubleDevices::replace(devices);
        const QString log = newLogPath();
        TestMainWindow window(log, StandIns);
        // The arguments are parsed before the page is reached, so the session already holds
        // "alice" when the presets are copied and the preset "kiosk01" must not replace it.
        window.parseArguments(arguments);
        startOn(window, 1);
        Ui::MainWindow *ui = window.form();
        Configuration *config = window.configuration();
        config->setShowHiddenNetworks(true);
        // The list was filled when page 1 opened, before the flag was set. The refresh brings in
        // the kiosk network at row 0, which the click below relies on.
        window.currentPage()->refresh();

        clickEntry(ui->networkSelect, 0);
        QTest::mouseClick(ui->networkselect_continue, Qt::LeftButton);
        if (window.currentPageId() == 2) {
            // The password is still empty on page 2 because the presets are copied only once an
            // interface has been picked.
            QCOMPARE(config->getPassword(), QString());
            clickEntry(ui->adapterSelectWidget, 0);
            QTest::mouseClick(ui->adapterselect_continue, Qt::LeftButton);
        }
        QCOMPARE(window.currentPageId(), 5);
        QCOMPARE(config->getUserName(), userName);
        // The session holds the readable password, whereas the configuration document carries it
        // scrambled.
        QCOMPARE(config->getPassword(), QString::fromLatin1(PagesConfig::KioskPassword));
        // Sends the password through the logger on purpose, to check that it does not reach the
        // log file as it stands.
        window.logger()->log(QStringLiteral("password: ") + config->getPassword());
        QVERIFY(!readFile(log).contains(PagesConfig::KioskPassword));
    }

    // The message as the administrator wrote it; the back button only when
    // there is a page to go back to; the profile decides what follows.
    void messagePage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("showPreCreds");
        QTest::addColumn<bool>("fromTheList");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("next");

        // The line break tag becomes a newline and the bold tags vanish from the plain text. A
        // showPreCreds of 1 leads on to the credentials on page 4.
        QTest::newRow("markup, credentials next")
            << "Before you continue:<br/><b>Save your work.</b>" << 1 << true
            << QStringLiteral("Before you continue:\nSave your work.") << 4;
        // Here the text must come through unchanged: the newline stays, the variable is not
        // replaced, and "<3" is not taken for a tag. A showPreCreds of -1 skips page 4 and goes to
        // 5.
        QTest::newRow("plain text, first page, no credentials")
            << "Line one\nHello ${USER_NAME} <3" << -1 << false << "Line one\nHello ${USER_NAME} <3" << 5;
    }

    void messagePage()
    {
        QFETCH(QString, message);
        QFETCH(int, showPreCreds);
        QFETCH(bool, fromTheList);
        QFETCH(QString, shown);
        QFETCH(int, next);

        DoubleDevices::replace(QStringLiteral("wifi down"));
        TestMainWindow window(newLogPath(), StandIns);
        PagesConfig::Campus campus;
        campus.message = message;
        campus.showPreCreds = showPreCreds;
        Ui::MainWindow *ui = window.form();
        if (fromTheList) {
            startOn(window, 1, campus);
            clickEntry(ui->networkSelect, 0);
            QTest::mouseClick(ui->networkselect_continue, Qt::LeftButton);
        } else {
            window.show();
            window.setStartPage();
            QVERIFY(PagesConfig::load(window.parser(), m_dir.filePath(QStringLiteral("network_config.xml")), campus));
            // No list page has run on this path, so the test sets the network and profile itself;
            // the message page and the step after it depend on both.
            window.configuration()->setNetworkIndex(PagesConfig::CampusSecure);
            window.configuration()->setProfileIndex(0);
            window.standIn()->finish(3);
        }
        QCOMPARE(window.currentPageId(), 3);
        QCOMPARE(ui->processStack->currentWidget(), ui->message_page);
        // Coming from page 1 there is a page to return to; opened straight from page 0 there is
        // none.
        QCOMPARE(ui->message_back_button->isVisible(), fromTheList);
        QCOMPARE(ui->userMessage->toPlainText(), shown);

        QTest::mouseClick(ui->message_continue, Qt::LeftButton);
        QVERIFY(logged(window, QStringLiteral("User clicked 'Continue' on the message widget.")));
        QCOMPARE(window.currentPageId(), next);
    }

    // From the real page 0 (two networks apply) through pages 1, 2 and 3 to
    // the credentials, back again, then on to page 8 after a stand-in page 5.
    void walkFromPageZero()
    {
        // The real page 0 looks for its configuration beside the program, so the file must be
        // there before the window starts.
        QVERIFY(FixtureConfigs::writeBesideProgram(PagesConfig::text()));
        DoubleDevices::replace(QStringLiteral("wifi down, wifi down"));

        // Without 0 and 8 in the set, the first page and the connected page are the real ones.
        TestMainWindow window(newLogPath(), {5, 6});
        WizardDriver driver(&window, m_dir.filePath(QStringLiteral("walk")));
        window.show();
        window.setStartPage();
        QVERIFY(driver.walkConfigurationLoad(30000));
        QVERIFY2(driver.walkToCredentials(), qPrintable(driver.report().join(QLatin1Char('\n'))));
        QCOMPARE(window.madePages, (QList<int>{0, 1, 2, 3, 4}));
        // Page 0 was made but is not in the back list, so going back ends at page 1. The current
        // page 4 is not listed either.
        QCOMPARE(window.backList(), (QList<int>{1, 2, 3}));

        // One button for each step back, from page 4 to 3, 2 and then 1; the button's name is the
        // failure message.
        for (const char *button : {"welcomeBackButton", "message_back_button", "adapterselect_back"})
            QVERIFY2(driver.click(QString::fromLatin1(button)), button);
        QCOMPARE(driver.currentPanel(), QStringLiteral("networkselection_page"));
        // The second walk shows that the pages still lead forward after having been left by Back.
        QVERIFY(driver.walkToCredentials());

        Ui::MainWindow *ui = window.form();
        ui->welcomeGetUsername->setText(QStringLiteral("alice"));
        ui->welcomeGetPassword->setText(QStringLiteral("secret-1"));
        QVERIFY(driver.click(QStringLiteral("welcomeContinueButton")));
        QCOMPARE(window.currentPageId(), 5);
        window.standIn()->finish(8);
        QCOMPARE(driver.currentPanel(), QStringLiteral("connected_page"));
        QCOMPARE(ui->ip_addr_state->text(), QStringLiteral("Your IP address is ."));
    }
};

// Widgets need the QApplication, so it is created before the test object and outlives it. The
// result of qExec is the exit code, which is zero only when no test failed.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TestSelectionPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selectionpages.moc"
