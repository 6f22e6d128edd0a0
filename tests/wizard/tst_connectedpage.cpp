// The connected page after a stand-in page 5: the validated or warned state,
// the configure-only text, the address of the chosen device (the double's
// device on "lo" has 127.0.0.1), and completion behaviour 2, which ends the
// process on arrival (in a child process).
#include "PagesConfig.h"
#include "TestMainWindow.h"

#include "config/DoubleDevices.h"
#include "core/config/Configuration.h"
#include "support/NmDouble.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/ConnectedPage.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Walks a TestMainWindow from page 5 to page 8 and checks what the widgets of page 8 show.
// startOnPageFive loads the configuration and picks network, profile and device; the test then
// sets its flags on configuration() and calls finish(8), so the flags have to be in place before
// that call. The case that ends the process runs in a second copy of this executable: main
// recognises its argument, and the parent judges it by exit code and by the log left in the shared
// temporary directory.
const QSet<int> StandIns = {PageId::ConfigurationLoad, PageId::Configuration};
const char *const CompletionChild = "--completion-child";

// A window on page 5 (a stand-in) for the network with that completion
// behaviour, its device on the loopback interface.
void startOnPageFive(TestMainWindow &window, const QString &configPath, int completion)
{
    // Counts over the whole process, so that each window gets a device name of its own (loop1,
    // loop2, ...) although the table rows share one process.
    static int devices = 0;
    const QString device = NmDouble::addEthernetDevice(QStringLiteral("loop%1").arg(++devices), QStringLiteral("lo"),
                                                       DoubleDevices::stateNumber(QStringLiteral("up")));
    window.show();
    window.setStartPage();
    PagesConfig::Campus campus;
    campus.completion = completion;
    PagesConfig::load(window.parser(), configPath, campus);
    window.configuration()->setNetworkIndex(PagesConfig::CampusSecure);
    window.configuration()->setProfileIndex(0);
    window.configuration()->setDevicePath(device);
    window.standIn()->finish(5);
}

// QImage equality fails on differing formats even when the pixels agree, so both sides of a
// comparison are brought to ARGB32 first.
QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The child: reaches page 8 with completion behaviour 2; only the exit
// call may end it.
int completionChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    TestMainWindow window(dir + QStringLiteral("/child.log"), StandIns);
    startOnPageFive(window, dir + QStringLiteral("/network_config.xml"), ConnectedPage::ExitOnArrival);
    window.standIn()->finish(8);
    // Reached only when finish(8) returns. The value differs from the 0 the parent expects, so a
    // child that survives page 8 fails the test.
    return 3;
}

} // namespace

class TestConnectedPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_logs = 0;
    QString newLogPath() { return m_dir.filePath(QStringLiteral("connected%1.log").arg(++m_logs)); }

private slots:
    void states_data()
    {
        QTest::addColumn<int>("completion");
        QTest::addColumn<bool>("validationSkipped");
        QTest::addColumn<int>("migrate");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("stateText"); // empty: the form's text stays
        QTest::addColumn<QString>("address");   // empty: the form's text stays

        const QString success = QStringLiteral(":/images/images/success.gif");
        const QString warning = QStringLiteral(":/images/images/warning.gif");
        const QString connected = QStringLiteral("You are now connected to the network.");
        const QString address = QStringLiteral("Your IP address is 127.0.0.1.");
        QTest::newRow("validated") << 1 << false << 1 << success << connected << "" << address;
        QTest::newRow("validation skipped")
            << 1 << true << 1 << warning << "You are connected, but connection validation checks failed." << ""
            << address;
        QTest::newRow("configured only") << 1 << false << 0 << success << connected << "You are now configured."
                                         << address;
        QTest::newRow("behaviour 0 shows the address") << 0 << false << 1 << success << connected << "" << address;
        // The device has the same address as in the other rows, yet the form's own text must stay
        // in the line.
        QTest::newRow("behaviour 6 keeps the address line") << 6 << false << 1 << success << connected << "" << "";
    }

    void states()
    {
        QFETCH(int, completion);
        QFETCH(bool, validationSkipped);
        QFETCH(int, migrate);
        QFETCH(QString, image);
        QFETCH(QString, state);
        QFETCH(QString, stateText);
        QFETCH(QString, address);

        TestMainWindow window(newLogPath(), StandIns);
        startOnPageFive(window, m_dir.filePath(QStringLiteral("network_config.xml")), completion);
        Ui::MainWindow *ui = window.form();
        // Both texts are read before finish(8), which may overwrite them; they are the expected
        // values for rows with an empty column.
        const QString formStateText = ui->connectionStateText->text();
        const QString formAddress = ui->ip_addr_state->text();
        window.configuration()->m_validationSkipped = validationSkipped;
        // Set in every row, also where validation was not skipped: the validated row then shows
        // that the flag, not the presence of a text, selects the warning.
        window.configuration()->m_connectedWarning =
            QStringLiteral("You are connected, but connection validation checks failed.");
        window.configuration()->m_migrate = migrate;
        window.standIn()->finish(8);

        QCOMPARE(window.currentPageId(), 8);
        QCOMPARE(ui->processStack->currentWidget(), ui->connected_page);
        QCOMPARE(imageOf(ui->completionLabel->pixmap()), imageOf(QPixmap(image)));
        QCOMPARE(ui->connected_state->text(), state);
        QCOMPARE(ui->connectionStateText->text(), stateText.isEmpty() ? formStateText : stateText);
        QCOMPARE(ui->ip_addr_state->text(), address.isEmpty() ? formAddress : address);
        QVERIFY(!ui->revert_label->isVisible());
        QVERIFY(!ui->show_mods_label->isVisible());
        QVERIFY(window.logger()->getLines().contains(QStringLiteral("Completion behavior = %1").arg(completion)));
    }

    // The heading belongs to the pass that shows it: a pass that went on to
    // authentication after a configure-only one says it is connected.
    void headingOfALaterPass()
    {
        // Start Over leaves page 8 for an earlier page; with NetworkList stood in too, standIn()
        // can carry the second pass on from there.
        TestMainWindow window(newLogPath(), StandIns + QSet<int>{PageId::NetworkList});
        startOnPageFive(window, m_dir.filePath(QStringLiteral("network_config.xml")), 1);
        Ui::MainWindow *ui = window.form();
        window.configuration()->m_migrate = 0;
        window.standIn()->finish(8);
        QCOMPARE(ui->connectionStateText->text(), QStringLiteral("You are now configured."));

        // The same window goes round again, so the label still holds the first pass's text and the
        // second arrival has to replace it.
        ui->actionStart_Over->trigger();
        window.standIn()->finish(5);
        window.configuration()->m_migrate = 1;
        window.standIn()->finish(8);
        QCOMPARE(window.currentPageId(), 8);
        QCOMPARE(ui->connectionStateText->text(), QStringLiteral("Successfully connected."));
        QCOMPARE(ui->connected_state->textFormat(), Qt::PlainText);
    }

    void behaviourTwoEndsTheProcess()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CompletionChild), m_dir.path()});
        QVERIFY(child.waitForFinished(30000));
        // Status and code are both checked: a crash fails the first, the child's own return value
        // 3 the second.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // trimmed() drops the closing newline, without which split() would give an empty last
        // entry. The line has to be the last one: nothing may be logged between it and the exit.
        const QList<QByteArray> lines = readFile(m_dir.filePath(QStringLiteral("child.log"))).trimmed().split('\n');
        QCOMPARE(lines.last(), QByteArray("Completion behavior = 2"));
    }
};

int main(int argc, char **argv)
{
    // Decided before any QApplication exists, because completionChild creates its own and a
    // process may hold only one. Exactly one argument, the directory, has to follow the marker.
    if (argc == 3 && qstrcmp(argv[1], CompletionChild) == 0)
        return completionChild(argc, argv);
    QApplication application(argc, argv);
    TestConnectedPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectedpage.moc"
