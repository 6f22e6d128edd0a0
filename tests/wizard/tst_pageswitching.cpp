// Page switching with stand-in pages in every place: the back list, the
// panels and step tabs of each page, the refused ids, and how a page closes
// the wizard.
#include "TestMainWindow.h"

#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "support/MessageBoxAnswerer.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"

#include <QMovie>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A stand-in page 0, and no page object for page 6.
class WindowWithoutPageSix : public TestMainWindow
{
public:
    explicit WindowWithoutPageSix(const QString &logPath) : TestMainWindow(logPath, {PageId::ConfigurationLoad}) {}

protected:
    // Null comes back before the base class is asked, so id 6 stays a known page id and only the
    // making of its page fails. The other ids go to TestMainWindow::makePage as usual.
    PageBase *makePage(int pageId) override { return pageId == 6 ? nullptr : TestMainWindow::makePage(pageId); }
};

} // namespace

// Every test builds its own window, so a back list or a panel never carries over from one to the
// next. They share only the temporary folder and the counter that keeps the file names in it
// apart.
class TestPageSwitching : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_logs = 0;
    // The counter goes up before it is used, so the first log is switch1.log and no two calls give
    // the same name. A test that reads its log again must therefore keep the path.
    QString newLogPath() { return m_dir.filePath(QStringLiteral("switch%1.log").arg(++m_logs)); }

    // A started window on a stand-in page 0.
    static void start(TestMainWindow &window)
    {
        // The window is shown first because later checks tell a closed wizard from an open one by
        // isVisible(). A failed check in here returns from this helper only, and the calling test
        // goes on.
        window.show();
        window.setStartPage();
        QCOMPARE(window.currentPageId(), 0);
    }

    // Plays the part of the current page as it finishes: next is the id it asks for, or a value
    // such as 255 or -1 that closes the wizard, and handOver is the text for the page that
    // follows.
    static void finish(TestMainWindow &window, int next, const QString &handOver = QString())
    {
        // The page is asked for at each call, since a switch replaces it and a pointer kept from
        // before would be stale.
        StandInPage *page = window.standIn();
        QVERIFY(page);
        page->finish(next, handOver);
    }

private slots:
    void backList()
    {
        // Must exist before the step back on an empty list at the end, whose box would otherwise
        // wait for a click.
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        finish(window, 1);
        QVERIFY(!window.standIn()->backWasEnabled);
        finish(window, 2);
        QVERIFY(window.standIn()->backWasEnabled);
        finish(window, 4);
        // Page 1 was pushed on leaving it for 2, and page 2 on leaving it for 4. Page 0 is never
        // pushed, which is why Back was disabled on page 1.
        QCOMPARE(window.backList(), (QList<int>{1, 2}));

        // Going back takes 2 off the list and shows it, leaving {1}. Page 4, the one left, is not
        // pushed.
        window.standIn()->goBack();
        QCOMPARE(window.currentPageId(), 2);
        QVERIFY(window.standIn()->backWasEnabled);
        QCOMPARE(window.backList(), QList<int>{1});

        // Leaving the re-shown page 2 forward pushes it again.
        finish(window, 3);
        QCOMPARE(window.backList(), (QList<int>{1, 2}));
        window.standIn()->goBack();
        window.standIn()->goBack();
        QCOMPARE(window.currentPageId(), 1);
        QVERIFY(!window.standIn()->backWasEnabled);
        QVERIFY(window.backList().isEmpty());

        // Back with nothing to go back to: the page stays.
        window.standIn()->goBack();
        QCOMPARE(window.currentPageId(), 1);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Programmer Error"));
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
    }

    // The list holds page 1 by the time page 2 is left, so arriving at 9 has something to empty.
    // The second half does the same for 13, coming from page 1.
    void pagesNineAndThirteenEmptyTheBackList()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        finish(window, 1);
        finish(window, 2);
        finish(window, 9);
        QVERIFY(window.backList().isEmpty());
        QVERIFY(!window.standIn()->backWasEnabled);
        finish(window, 1);
        finish(window, 13);
        QVERIFY(window.backList().isEmpty());
        // Page ids and panel indexes are not the same numbers: page 13 lies on panel 11.
        QCOMPARE(window.form()->processStack->currentIndex(), 11);
    }

    void handOverText()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        finish(window, 5, QStringLiteral("from page 0"));
        QCOMPARE(window.standIn()->handedOver, QStringLiteral("from page 0"));
    }

    // Each page's panel and step tab: the tabs above the current one carry
    // the check, the current one the arrow, those below nothing.
    void panelsAndTabs_data()
    {
        // The page is an id, the panel an index in processStack, and the tab counts the step tabs
        // from 0 at the top. No row has tab 3 as its current one.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("animated");
        QTest::newRow("network list") << 1 << 1 << 0 << false;
        QTest::newRow("credentials") << 4 << 4 << 0 << false;
        QTest::newRow("configuration") << 5 << 5 << 1 << true;
        QTest::newRow("authentication") << 6 << 6 << 2 << true;
        QTest::newRow("connected") << 8 << 8 << 4 << false;
        QTest::newRow("bad configuration") << 9 << 9 << 0 << false;
        QTest::newRow("internal error") << 13 << 11 << 0 << false;
    }

    void panelsAndTabs()
    {
        QFETCH(int, page);
        QFETCH(int, panel);
        QFETCH(int, tab);
        QFETCH(bool, animated);

        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        finish(window, page);
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->processStack->currentIndex(), panel);
        // Compared both ways, so a spinner left running on a still page fails as much as one that
        // stands still on page 5 or 6.
        QCOMPARE(ui->configSpinner->movie()->state() == QMovie::Running, animated);
        // Gives a description of what differs, or an empty text when all tabs are as expected.
        const QString mismatch = stepTabsMismatch(ui, tab, window.activeTabStyle(), window.inactiveTabStyle());
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void refusedIds_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("panelName");
        QTest::newRow("validate panel") << 7 << "Programming Error" << "'validate'";
        QTest::newRow("fix panel") << 10 << "Programming Error" << "'tofix'";
        QTest::newRow("attempt failed panel") << 11 << "Programming Error" << "'attempt failed'";
        QTest::newRow("validation failed panel") << 12 << "Unknown Page" << "";
        QTest::newRow("no such page") << 42 << "Unknown Page" << "";
    }

    void refusedIds()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(QString, panelName);

        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        // Goes to page 1 first, so that the panel expected below is 1 and cannot be mistaken for
        // the start page's panel 0.
        finish(window, 1);
        finish(window, page);

        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, title);
        QVERIFY2(boxes.boxes()[0].text.contains(panelName), qPrintable(boxes.describe()));
        QVERIFY(!window.currentPage());
        // The window stays on its last panel with every tab inactive.
        QCOMPARE(window.form()->processStack->currentIndex(), 1);
        // This is the tab that page 1 had made current, so it shows whether the refusal took the
        // marking away.
        QCOMPARE(window.form()->welcome_frame->styleSheet(), window.inactiveTabStyle());
        QVERIFY(window.isVisible());
    }

    // A page id of the table whose page cannot be made is an unknown page too.
    void pageWithoutClass()
    {
        MessageBoxAnswerer boxes;
        WindowWithoutPageSix window(newLogPath());
        start(window);
        finish(window, 6);
        // The description reads "title: text", so the part before the first colon is the box's
        // title.
        QCOMPARE(boxes.describe().section(QLatin1Char(':'), 0, 0), QStringLiteral("Unknown Page"));
        QVERIFY(!window.currentPage());
    }

    void closingPages_data()
    {
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("box");
        QTest::newRow("255 closes quietly") << 255 << "";
        QTest::newRow("negative is a programming error") << -1 << "Programming Error";
    }

    void closingPages()
    {
        QFETCH(int, next);
        QFETCH(QString, box);

        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        finish(window, 1);
        // The start and the step to page 1 have already made pages. Clearing the record here
        // leaves only what the closing itself might make.
        window.madePages.clear();
        finish(window, next);

        QVERIFY(!window.isVisible());
        QVERIFY(window.madePages.isEmpty());
        QCOMPARE(boxes.describe().section(QLatin1Char(':'), 0, 0), box);
    }

    // When page 0 is done the step tabs take their captions from the
    // configuration: the chosen profile's option, else the network's, else
    // the document's, with the variables expanded. Every caption of the first
    // row differs from the form's own, so a caption left alone shows.
    void stepTabCaptions_data()
    {
        QTest::addColumn<QByteArray>("documentOptions");
        QTest::addColumn<QByteArray>("itemOptions");
        QTest::addColumn<QByteArray>("profileOptions");
        QTest::addColumn<QStringList>("captions");

        // Option 300 is set for the document and the profile, and the profile's "Greetings" wins
        // over "Hello". Option 302 is set for the document and the network, and "Prepare" wins
        // over "Set up". Options 306, 307 and 308 come from the document alone, 307 with the user
        // name filled in.
        QTest::newRow("from the configuration")
            << QByteArray("<option id=\"300\">Hello</option><option id=\"302\">Set up</option>"
                          "<option id=\"306\">Sign in</option><option id=\"307\">Reach ${USER_NAME}'s pages</option>"
                          "<option id=\"308\">Online</option>")
            << QByteArray("<option id=\"302\">Prepare</option>") << QByteArray("<option id=\"300\">Greetings</option>")
            << QStringList{"Greetings", "Prepare", "Sign in", "Reach alice's pages", "Online"};
        // An option that is present but empty counts as not set, at each of the three levels.
        QTest::newRow("empty options keep the form's captions")
            << QByteArray("<option id=\"300\"></option><option id=\"302\"></option><option id=\"306\"></option>"
                          "<option id=\"307\"></option><option id=\"308\"></option>")
            << QByteArray("<option id=\"302\"></option>") << QByteArray("<option id=\"300\"></option>")
            << QStringList{"Welcome", "Configure", "Authenticate", "Validate Connectivity", "Connected"};
    }

    void stepTabCaptions()
    {
        QFETCH(QByteArray, documentOptions);
        QFETCH(QByteArray, itemOptions);
        QFETCH(QByteArray, profileOptions);
        QFETCH(QStringList, captions);

        // The counter is read before newLogPath() raises it for this row's window, so each row
        // still gets a file name of its own.
        const QString config = m_dir.filePath(QStringLiteral("captions%1.xml").arg(m_logs));
        QVERIFY(writeFile(config, "<?xml version=\"1.0\"?><contents><content><network><name>N</name><network_items>"
                                  "<network_item><name>Net</name><options>" + itemOptions
                                      + "</options><profiles><profile><name>P</name><options>" + profileOptions
                                      + "</options></profile></profiles></network_item></network_items><options>"
                                      + documentOptions + "</options></network></content><checksum>0</checksum>"
                                                          "</contents>"));
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        // What the loading worker leaves behind when it chose the network and profile itself.
        QVERIFY(window.parser()->parse(config));
        // The indexes count from 0 and pick the document's one network and one profile. They and
        // the user name must be set before page 0 finishes, because the captions are worked out at
        // that moment.
        window.configuration()->setNetworkIndex(0);
        window.configuration()->setProfileIndex(0);
        window.configuration()->setUserName(QStringLiteral("alice"));
        finish(window, 1);

        Ui::MainWindow *ui = window.form();
        // In the order of the captions column, which is that of the options 300, 302, 306, 307 and
        // 308.
        const QStringList shown = {ui->welcome_label->text(), ui->configure_label->text(),
                                   ui->authenticate_label->text(), ui->validate_connectivity_label->text(),
                                   ui->connected_label->text()};
        QCOMPARE(shown, captions);
    }

    // Pages (and whatever else goes with the window) may log on their way out.
    void logOutlivesThePages()
    {
        const QString path = newLogPath();
        {
            // The inner block destroys the window, with page 3 still its current page, before the
            // log is read. The line looked for can only be there if the logger was still working
            // when that page went.
            TestMainWindow window(path, AllPages);
            start(window);
            finish(window, 3);
        }
        QVERIFY(readFile(path).contains("Stand-in page 3 released."));
    }
};

// The window and its pages are widgets, so this needs the main function that creates a
// QApplication, not the guiless one.
QTEST_MAIN(TestPageSwitching)
#include "tst_pageswitching.moc"
