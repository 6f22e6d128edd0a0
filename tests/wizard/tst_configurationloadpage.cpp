// Page 0 on the fixture configurations: the loading worker runs for real
// against the NetworkManager double, the configuration lies in the test's own
// application directory (see run-from-temp-copy), and every later page is a
// stand-in that records that it was reached.
#include "TestMainWindow.h"

#include "config/DoubleDevices.h"
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"
#include "support/FixtureConfigs.h"
#include "support/MessageBoxAnswerer.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These ids go to each TestMainWindow as the pages to replace. Page 0 must stay out of the set, as
// it is the page that has to run for real.
const QSet<int> LaterPages = {PageId::NetworkList,   PageId::Adapter,        PageId::Message,  PageId::Credentials,
                              PageId::Configuration, PageId::Authentication, PageId::Connected};
// First argument by which main recognises a run started by modifiedConfigurationDeclined; the
// second is the directory to work in.
const char *const DeclineChild = "--decline-modified-configuration";

// fixture: a folder of tests/fixtures/configs, empty for no file at all;
// edit: see FixtureConfigs::edited.
bool writeConfig(const QString &fixture, const QString &edit)
{
    // The old file goes first, so an empty fixture really leaves no configuration behind. The
    // result is ignored because there may be nothing to remove.
    QFile::remove(FixtureConfigs::besideProgram());
    return fixture.isEmpty()
           || FixtureConfigs::writeBesideProgram(FixtureConfigs::edited(FixtureConfigs::text(fixture), edit));
}

// The machine's release as the window reads it: files in the directory.
OsReleaseInfo::Files releaseFiles(const QString &dir)
{
    // Nothing here creates the second path. The release can therefore come only from what
    // setRelease wrote, and not from the machine that runs the tests.
    return {dir + QStringLiteral("/lsb-release"), dir + QStringLiteral("/no-os-release")};
}

// Rows share one directory, so the file is truncated and each call replaces the release of the row
// before. "Ubuntu" and "12.04" become the lines DISTRIB_ID=Ubuntu and DISTRIB_RELEASE=12.04.
void setRelease(const QString &dir, const QString &name, const QString &version)
{
    QFile file(releaseFiles(dir).lsbRelease);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(("DISTRIB_ID=" + name + "\nDISTRIB_RELEASE=" + version + "\n").toLatin1());
}

// The child process: page 0 on a modified configuration, answered No.
int declineModifiedConfiguration(int argc, char **argv)
{
    QApplication application(argc, argv);
    // main has checked that there are three arguments, so argv[2] exists. It is the parent's
    // temporary directory.
    setRelease(QString::fromLocal8Bit(argv[2]), QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
    MessageBoxAnswerer boxes;
    boxes.queue(QMessageBox::No);
    // The parent reads this log by the same name, child.log, once the process has ended.
    TestMainWindow window(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/child.log"), LaterPages);
    window.setReleaseFiles(releaseFiles(QString::fromLocal8Bit(argv[2])));
    window.show();
    window.setStartPage();
    const int status = application.exec();
    // A loop that ends with 0 is reported as 3 and any other status passes unchanged, so an
    // ordinary quit cannot look like the 255 the parent expects.
    return status == 0 ? 3 : status; // only the declined box may end it
}

} // namespace

// Most tests prepare the outside world first, that is the configuration beside the program, the
// release files and the devices, then build a window, let runPageZero drive it and compare where
// it ended. The preparation must come before runPageZero, since the worker reads it during that
// call. The configuration path, the device list and m_dir are shared by all tests, so each test
// sets what its result depends on.
class TestConfigurationLoadPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted up before use, so the first log is page0-1.log. Each window gets its own file, and a
    // test that reads its log sees no lines of an earlier row.
    int m_logs = 0;
    QString newLogPath() { return m_dir.filePath(QStringLiteral("page0-%1.log").arg(++m_logs)); }

    // Starts the window and waits until page 0 has handed over (or the window closed).
    static void runPageZero(TestMainWindow &window)
    {
        window.show();
        window.setStartPage();
        // The macro keeps the event loop turning while it waits, which the worker needs to deliver
        // its result. A closed window counts as an end too, because then the page id stays 0. On a
        // timeout the macro returns from this helper only, and the caller goes on to its own
        // checks.
        QTRY_VERIFY_WITH_TIMEOUT(window.currentPageId() != 0 || !window.isVisible(), 30000);
    }

private slots:
    // Runs after every data row, not just after every test function, so no row inherits a
    // configuration.
    void cleanup() { QFile::remove(FixtureConfigs::besideProgram()); }

    void routes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("uploadEntry"); // the network's upload flags have bit 1

        const QString ubuntu = QStringLiteral("Ubuntu 12.04");
        QTest::newRow("one network") << "wifi-peap" << "" << ubuntu << "wifi up" << 4 << "" << true;
        QTest::newRow("several networks") << "multi-network" << "" << ubuntu << "eth up, wifi up" << 1 << "" << false;
        // The same configuration as in the first row; only the release differs, and that alone
        // turns page 4 into page 9.
        QTest::newRow("none applies") << "wifi-peap" << "" << "Debian 12" << "wifi up" << 9 << "" << false;
        // After Yes the run must end on the same page 4 as the untouched file, with the box as the
        // only difference.
        QTest::newRow("modified, answered Yes") << "wifi-peap" << "tamper" << ubuntu << "wifi up" << 4
                                                << "Configuration Problem" << true;
    }

    void routes()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, edit);
        QFETCH(QString, release);
        QFETCH(QString, devices);
        QFETCH(int, page);
        QFETCH(QString, box);
        QFETCH(bool, uploadEntry);

        QVERIFY(writeConfig(fixture, edit));
        // "Ubuntu 12.04" is cut at the space into the name "Ubuntu" and the version "12.04".
        setRelease(m_dir.path(), release.section(QLatin1Char(' '), 0, 0), release.section(QLatin1Char(' '), 1, 1));
        DoubleDevices::replace(devices);
        MessageBoxAnswerer boxes;
        // Yes is queued for every row, also where no box is expected; there the answer is simply
        // left over.
        boxes.queue(QMessageBox::Yes);
        TestMainWindow window(newLogPath(), LaterPages);
        window.setReleaseFiles(releaseFiles(m_dir.path()));
        runPageZero(window);

        QCOMPARE(window.currentPageId(), page);
        // describe() gives the title, a colon and the text, so the part before the first colon is
        // the title. Without a box it is empty, which matches the empty column.
        QCOMPARE(boxes.describe().section(QLatin1Char(':'), 0, 0), box);
        QCOMPARE(window.form()->action_Upload_Log_Data->isVisible(), uploadEntry);
        // Page 0 also left the configuration's texts and the run's identifiers.
        QCOMPARE(window.form()->networkWelcomeBanner->text(), QStringLiteral("Example University Network Setup"));
        QVERIFY(!window.configuration()->m_sessionId.isEmpty());
        QVERIFY(!window.configuration()->m_clientId.isEmpty());
    }

    // A single network chosen by the worker gets its preset credentials as
    // if the user had picked it; values given on the command line win.
    void presetCredentials_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("userName");
        QTest::newRow("from the network") << QStringList() << "kiosk01";
        QTest::newRow("command line wins") << QStringList{"-username", "alice"} << "alice";
    }

    void presetCredentials()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, userName);

        QVERIFY(writeConfig(QStringLiteral("hidden-network"), QStringLiteral("swap-hidden")));
        setRelease(m_dir.path(), QStringLiteral("Debian"), QStringLiteral("12"));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        const QString log = newLogPath();
        TestMainWindow window(log, LaterPages);
        window.setReleaseFiles(releaseFiles(m_dir.path()));
        // The arguments are parsed before page 0 runs, so "alice" is already set when the
        // network's own credentials are applied.
        window.parseArguments(arguments);
        runPageZero(window);

        QCOMPARE(window.currentPageId(), 5);
        QVERIFY(!window.form()->action_Upload_Log_Data->isVisible()); // its flags are 0
        QCOMPARE(window.configuration()->getUserName(), userName);
        // The same in both rows: a user name on the command line does not keep the network's
        // password from being used.
        QCOMPARE(window.configuration()->getPassword(), QStringLiteral("Kiosk-Setup-2291"));
        // Logs the preset password on purpose. The file must show the placeholder instead, which
        // proves that a password never typed by the user is masked as well.
        window.logger()->log(QStringLiteral("password: Kiosk-Setup-2291"));
        QVERIFY(readFile(log).contains("password: [User Password]"));
    }

    void badConfigurationRetry()
    {
        QVERIFY(writeConfig(QStringLiteral("wifi-peap"), QString()));
        setRelease(m_dir.path(), QStringLiteral("Debian"), QStringLiteral("12"));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        TestMainWindow window(newLogPath(), LaterPages);
        window.setReleaseFiles(releaseFiles(m_dir.path()));
        runPageZero(window);
        QCOMPARE(window.currentPageId(), 9);
        // Compares the page really shown in the stack, not just the id the window reports.
        QCOMPARE(window.form()->processStack->currentIndex(), 9);
        // The administrator's text (option "400") replaces the form's.
        QVERIFY(window.form()->badconfig_label->text().startsWith(QStringLiteral("This configuration cannot be used")));

        // The click is handled before mouseClick returns, so the next page can be compared without
        // waiting.
        QTest::mouseClick(window.form()->badconfig_retry_button, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 1);
        QVERIFY(!window.standIn()->backWasEnabled);
    }

    // The same box either way, but it says which: a missing file and where
    // it was looked for, or a broken one and where the reader stopped. The
    // run ends with status 1.
    void unusableConfiguration_data()
    {
        QTest::addColumn<QString>("content"); // null: no file; "/": a folder of that name
        QTest::addColumn<QString>("problem");
        const QString folder = QCoreApplication::applicationDirPath();
        // The null string stands for no file and is told apart with isNull(); an empty but
        // non-null string would write an empty file.
        QTest::newRow("missing") << QString() << "The file network_config.xml was not found in " + folder + ".";
        QTest::newRow("not readable") << "/" << "The file network_config.xml in " + folder + " could not be read.";
        QTest::newRow("not well-formed") << "<?xml version=\"1.0\"?>\n<contents>\n  <content></contents>\n"
                                         << "The file network_config.xml is not valid (line 3, column 22).";
    }

    void unusableConfiguration()
    {
        QFETCH(QString, content);
        QFETCH(QString, problem);
        QVERIFY(writeConfig(QString(), QString()));
        // A folder under the file's name exists but cannot be read as a file, which gives the
        // second message and not the "not found" one.
        if (content == QLatin1String("/"))
            QVERIFY(QDir().mkdir(FixtureConfigs::besideProgram()));
        else if (!content.isNull())
            QVERIFY(FixtureConfigs::writeBesideProgram(content));
        // QFile::remove in cleanup() does not delete a folder, so the guard does, even when a
        // check returns early. In the other rows rmdir fails and leaves a plain file to cleanup().
        const auto removeFolder = qScopeGuard([] { QDir().rmdir(FixtureConfigs::besideProgram()); });
        setRelease(m_dir.path(), QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), LaterPages);
        window.setReleaseFiles(releaseFiles(m_dir.path()));
        runPageZero(window);

        QCOMPARE(boxes.describe(), QStringLiteral("Configuration Parse Failed: Parsing of the configuration file "
                                                  "has failed.  ")
                                       + problem + QStringLiteral("  Cannot continue."));
        // Index 0 is valid here, because the comparison above has already returned if no box
        // appeared.
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY(!window.isVisible());
        // No later page was even created, not merely left unshown.
        QCOMPARE(window.madePages, QList<int>{0});
        QCOMPARE(window.exitStatus(), 1);
    }

    // The logo beside the program replaces the built-in one; a GIF wins over a JPEG.
    void logo_data()
    {
        QTest::addColumn<bool>("gif");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QSize>("size");
        // The size tells which image was used: 32 by 32 for the GIF, 20 by 20 for the JPEG drawn
        // in the test, 177 by 62 for the built-in logo.
        QTest::newRow("both") << true << true << QSize(32, 32);
        QTest::newRow("JPEG only") << false << true << QSize(20, 20);
        QTest::newRow("none") << false << false << QSize(177, 62);
    }

    // No configuration is written, so page 0 ends with the box for a missing file and the window
    // closes. The logo and title must be in place all the same.
    void logo()
    {
        QFETCH(bool, gif);
        QFETCH(bool, jpeg);
        QFETCH(QSize, size);

        const QString files = QCoreApplication::applicationDirPath() + QStringLiteral("/files/");
        // Clears what an interrupted run may have left, since a stray logo.gif would win in the
        // other rows.
        QDir(files).removeRecursively();
        QVERIFY(QDir().mkpath(files));
        MessageBoxAnswerer boxes;
        // The window is built while the folder is still empty, so the logo has to be looked up
        // after construction.
        TestMainWindow window(newLogPath(), LaterPages);
        window.setReleaseFiles(releaseFiles(m_dir.path()));
        if (gif)
            QVERIFY(QFile::copy(QStringLiteral(":/images/images/info.gif"), files + QStringLiteral("logo.gif")));
        if (jpeg) {
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(files + QStringLiteral("logo.jpg"), "JPG"));
        }
        runPageZero(window);
        // Removed before the comparisons, because a failing one returns at once and would leave
        // the files to later tests.
        QDir(files).removeRecursively();

        QCOMPARE(window.form()->brandImage->pixmap().size(), size);
        QCOMPARE(window.windowTitle(), QStringLiteral("Brightharbour by Quillmere Networks, Inc."));
        QVERIFY(!window.windowIcon().isNull());
    }

    void modifiedConfigurationDeclined()
    {
        QVERIFY(writeConfig(QStringLiteral("wifi-peap"), QStringLiteral("tamper")));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        QProcess child;
        // The child is this same program, so it finds the configuration just written beside it. It
        // runs apart because declining ends the whole process; it sets the release itself.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(DeclineChild), m_dir.path()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // On Unix only the low eight bits of an exit status survive, so -1 arrives as 255.
        QCOMPARE(child.exitCode(), 255);
        const QByteArray log = readFile(m_dir.filePath(QStringLiteral("child.log")));
        QVERIFY(log.contains("Config parser terminated."));
        // Page 4 is where Yes leads in routes(), so its absence from the log shows that No stopped
        // the run before it.
        QVERIFY(!log.contains("Moving to widget 4."));
    }
};

int main(int argc, char **argv)
{
    // Tested before anything else, because the child makes its own QApplication and a process may
    // have only one. It also keeps the marker away from qExec, which would reject it as an unknown
    // option.
    if (argc == 3 && qstrcmp(argv[1], DeclineChild) == 0)
        return declineModifiedConfiguration(argc, argv);
    QApplication application(argc, argv);
    TestConfigurationLoadPage test;
    // qExec returns the number of failed tests, so the exit status is 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configurationloadpage.moc"
