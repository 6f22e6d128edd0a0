// The main window's menus on a running window with stand-in pages: Exit,
// Start Over, Show Hidden Networks, the log, About and helpdesk dialogs, the
// screenshot, the support file, Done on the connected page and the root
// warning. The log upload has a test of its own (tst_logupload).
#include "TestMainWindow.h"

#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "server/CreateTroubleTicket.h"
#include "support/MessageBoxAnswerer.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"
#include "wizard/AboutDialog.h"
#include "wizard/Helpdesk.h"
#include "wizard/LogDialog.h"
#include "wizard/MainWindowForm.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QListWidget>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

// Drives the main window through its menu actions and compares what the user and the log get to
// see. Each test constructs its own window, lets start() show it and walk it to a page, triggers
// an action, and then checks the current page, the log lines and the message boxes that
// MessageBoxAnswerer recorded. Helpers that answer boxes or replace commands are set up before the
// action that needs them. Windows have separate log files, but HOME and the support file path are
// shared by all tests, so the support file tests have to deal with what an earlier one left there.
class TestMenus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_logs = 0;
    // Every call counts up and returns a new name, menus1.log, menus2.log and so on, so lines
    // found in a log cannot come from another test's window. Call it once per window.
    QString newLogPath() { return m_dir.filePath(QStringLiteral("menus%1.log").arg(++m_logs)); }

    // A started window on a stand-in page 0, walked on to the pages given.
    static void start(TestMainWindow &window, const QList<int> &pages = {})
    {
        window.show();
        window.setStartPage();
        for (int page : pages)
            window.standIn()->finish(page);
    }

    static bool logged(TestMainWindow &window, const QString &line)
    {
        // Matches a complete log line, not a part of one, so the expected text has to be given in
        // full.
        return window.logger()->getLines().contains(line);
    }

private slots:
    // Runs before the first window exists. The support file goes to the home directory, so HOME is
    // pointed at the temporary directory for this process and the commands it starts.
    void initTestCase() { qputenv("HOME", m_dir.path().toLocal8Bit()); }

    void exit_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    }

    void exit()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {1, 4});
        // The answer has to be queued before the action is triggered: the checks that follow
        // directly rely on the box having been shown and answered by the time trigger() returns.
        boxes.queue(QMessageBox::StandardButton(answer));
        window.form()->actionExit->trigger();

        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Exit Brightharbour"));
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Are you sure you want to exit Brightharbour?"));
        QCOMPARE(boxes.boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(window.isVisible(), !closed);
        // Neither answer changes the page; Yes closes the window and leaves it on page 4.
        QCOMPARE(window.currentPageId(), 4);
    }

    // Back to page 1 with an empty back list; the session stays as it was.
    void startOverOnTheConnectedPage()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {1, 2, 3, 4});
        // The session values are set directly in the configuration halfway through the walk, so
        // that the checks after starting over have something to find unchanged.
        window.configuration()->setNetworkIndex(0);
        window.configuration()->setUserName(QStringLiteral("bob"));
        window.configuration()->setPassword(QStringLiteral("pw"));
        window.standIn()->finish(5);
        window.standIn()->finish(6);
        window.standIn()->finish(8);

        window.form()->actionStart_Over->trigger();
        QCOMPARE(window.currentPageId(), 1);
        QVERIFY(window.backList().isEmpty());
        QVERIFY(window.standIn()->activated);
        // With nothing in the back list, page 1 must be activated with its back button disabled,
        // even though the user arrives from page 8.
        QVERIFY(!window.standIn()->backWasEnabled);
        // The tabs have to follow the jump: the welcome tab lights up for page 1 and the connected
        // tab goes back to the inactive style.
        QCOMPARE(window.form()->welcome_frame->styleSheet(), window.activeTabStyle());
        QCOMPARE(window.form()->connected_frame->styleSheet(), window.inactiveTabStyle());
        QCOMPARE(window.configuration()->getNetworkIndex(), 0);
        QCOMPARE(window.configuration()->getUserName(), QStringLiteral("bob"));
        QCOMPARE(window.configuration()->getPassword(), QStringLiteral("pw"));
        QVERIFY(logged(window, QStringLiteral("Starting over.")));
    }

    // A page whose worker runs is neither deleted nor joined by a second one;
    // the user is told what still runs.
    void startOverRefusedWhileAWorkerRuns()
    {
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {1, 4, 5});
        // The semaphore starts with no permits, so the worker blocks in acquire() until the guard
        // releases it. It is thus certain to be unfinished when Start Over is triggered, without
        // any timing.
        QSemaphore gate;
        std::unique_ptr<QThread> worker(QThread::create([&gate] { gate.acquire(); }));
        // The window learns of the worker only through this registration, which is why it comes
        // before the start.
        window.workers()->add(worker.get());
        worker->start();
        // Runs on every way out, including a failed check, which returns from the test early.
        // Otherwise the worker would still be blocked on the gate when its destructor runs. Being
        // declared after the gate and the worker, the guard is destroyed before both.
        const auto ending = qScopeGuard([&] {
            gate.release();
            worker->wait();
        });
        // Kept to compare with the page after the refusal: the same pointer shows that the page
        // was not replaced.
        StandInPage *page = window.standIn();

        window.form()->actionStart_Over->trigger();
        QCOMPARE(window.standIn(), page);
        QCOMPARE(window.currentPageId(), 5);
        // The walk through pages 0, 1, 4 and 5 leaves just page 1 in the back list, and a refused
        // request must not empty it.
        QCOMPARE(window.backList(), QList<int>{1});
        QVERIFY(logged(window, QStringLiteral("Not starting over: a worker is still running.")));
        QVERIFY(!logged(window, QStringLiteral("Starting over.")));
        QCOMPARE(boxes.describe(), QStringLiteral("Please Wait: Brightharbour is still busy with a background task.  "
                                                  "Please try again when it has finished."));
    }

    void showHiddenNetworks()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {1});
        window.form()->actionShow_Hidden_Networks->trigger();
        QVERIFY(window.configuration()->getShowHiddenNetworks());
        // Page 1 is asked to refresh once, so the new setting shows at once.
        QCOMPARE(window.standIn()->refreshes, 1);

        // Elsewhere only the flag is set; it stays set.
        window.standIn()->finish(4);
        // This second trigger also shows that the action sets the flag and does not toggle it: a
        // toggle would have turned it off again by the check below, which comes after starting
        // over as well.
        window.form()->actionShow_Hidden_Networks->trigger();
        window.form()->actionStart_Over->trigger();
        QVERIFY(window.configuration()->getShowHiddenNetworks());
    }

    // One log dialog at a time, the newest, showing the log of its moment.
    void showLogTwice()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        window.form()->actionShow_Log_2->trigger();
        // This line exists only after the first dialog was opened, so finding it below shows that
        // the remaining dialog has the later state of the log.
        window.logger()->log(QStringLiteral("between the two"));
        window.form()->actionShow_Log_2->trigger();

        const QList<LogDialog *> dialogs = window.findChildren<LogDialog *>();
        // The count is taken without returning to the event loop, so a first dialog merely handed
        // to deleteLater() would still be found here.
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs[0]->isVisible());
        const QListWidget *list = dialogs[0]->findChild<QListWidget *>(QStringLiteral("logItems"));
        QVERIFY(!list->findItems(QStringLiteral("between the two"), Qt::MatchExactly).isEmpty());
    }

    void aboutAndHelpdeskOncePerWindow()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        // The name is set before the first trigger, so that it is in the parser when the helpdesk
        // dialog is first opened.
        window.parser()->setContactName(QStringLiteral("Desk One"));
        for (int i = 0; i < 2; ++i) {
            window.form()->actionAbout_Brightharbour->trigger();
            window.form()->actionNetwork_Helpdesk_Contact_Information->trigger();
        }
        QCOMPARE(window.findChildren<AboutDialog *>().size(), 1);
        QVERIFY(window.findChildren<AboutDialog *>()[0]->isVisible());
        const QList<Helpdesk *> helpdesks = window.findChildren<Helpdesk *>();
        QCOMPARE(helpdesks.size(), 1);
        QVERIFY(helpdesks[0]->isVisible());
        QCOMPARE(helpdesks[0]->findChild<QLabel *>(QStringLiteral("contactName"))->text(),
                 QStringLiteral("Desk One"));
    }

    void screenshot()
    {
        StandInCommands commands;
        const QString record = m_dir.filePath(QStringLiteral("screenshot-taken"));
        commands.add(QStringLiteral("gnome-panel-screenshot"), "touch " + record.toLocal8Bit() + "\n");
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        window.form()->action_Take_Screenshot->trigger();
        QVERIFY(logged(window, QStringLiteral("Taking screenshot.")));
        // The command runs as a separate process, so its file may appear some time after trigger()
        // has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    }

    // The worker runs behind the notice; a second request, or a log upload,
    // is refused meanwhile; the notice goes and the box comes when it is done.
    void supportFile()
    {
        StandInCommands commands;
        commands.hideSystemCommands();
        // The system's commands are hidden: the stand-in names its sleep in full.
        const QString gate = m_dir.filePath(QStringLiteral("support-gate"));
        // This ps holds the worker until the gate file exists, which keeps the job running while
        // the test makes its further requests. The loop gives up after 500 rounds of 0.02 seconds,
        // about 10 seconds, so a failed test does not leave it waiting for good. The other
        // commands it uses are built into the shell.
        commands.add(QStringLiteral("ps"), "i=0; while [ ! -e " + gate.toLocal8Bit()
                                                + " ] && [ $i -lt 500 ]; do /bin/sleep 0.02; i=$((i+1)); done\n"
                                                  "echo stand-in ps\n");
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {1});
        window.form()->actionGenerate_Support_File_2->trigger();
        QCOMPARE(visiblePleaseWaits(), 1);
        QVERIFY(logged(window, QStringLiteral("Generating support file.")));

        window.form()->actionGenerate_Support_File_2->trigger();
        window.form()->action_Upload_Log_Data->trigger();
        const QString refused = QStringLiteral("A support file or log upload is still under way; the request is refused.");
        // One refusal is for the second support file and one for the log upload: both actions
        // share the same lock-out.
        QCOMPARE(window.logger()->getLines().count(refused), 2);
        QCOMPARE(visiblePleaseWaits(), 1);
        const QString busy = QStringLiteral("Please Wait: Brightharbour is still busy with the support file.  "
                                            "Please try again when it has finished.");
        QCOMPARE(boxes.describe(), busy + QLatin1Char('\n') + busy);

        // Opening for writing creates the gate file, and the temporary QFile closes it at the end
        // of the statement. This lets ps finish.
        QFile(gate).open(QIODevice::WriteOnly);
        // The two refusals were boxes 0 and 1, so the result is the third. The wait keeps the
        // event loop running for the worker's end to be handled, and its 20 seconds exceed the 10
        // after which ps gives up by itself.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 3, 20000);
        QCOMPARE(boxes.boxes()[2].title, QStringLiteral("Support File Generated"));
        QCOMPARE(boxes.boxes()[2].text, QStringLiteral("A support file called 'Brightharbour_Support.txt' has been "
                                                       "generated in your home directory."));
        QCOMPARE(boxes.boxes()[2].icon, QMessageBox::Information);
        QCOMPARE(visiblePleaseWaits(), 0);
        QVERIFY(readFile(CreateTroubleTicket::supportFilePath()).contains("stand-in ps\n"));
        QFile::remove(gate);
    }

    // A support file that could not be put in place is reported as such,
    // not as generated.
    void supportFileNotWritten()
    {
        const QString path = CreateTroubleTicket::supportFilePath();
        QFile::remove(path);
        // A directory in the file's place makes the final step fail, even for root, whom file
        // permissions would not stop. A file left by an earlier test is removed first, because
        // mkdir fails on an existing name.
        QVERIFY(QDir().mkdir(path));
        StandInCommands commands;
        commands.hideSystemCommands();
        MessageBoxAnswerer boxes;
        TestMainWindow window(newLogPath(), AllPages);
        start(window);
        window.form()->actionGenerate_Support_File_2->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 20000);
        // Removed before the detailed checks, since a failing one returns at once and the
        // directory would then block the next test's support file.
        QDir().rmdir(path);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Support File Not Written"));
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(visiblePleaseWaits(), 0);
    }

    // Closing the window while the worker runs waits for it.
    void windowClosedWhileTheSupportFileIsMade()
    {
        // Any earlier support file goes first, so the text read at the end can only come from this
        // run.
        QFile::remove(CreateTroubleTicket::supportFilePath());
        StandInCommands commands;
        commands.hideSystemCommands();
        // The 0.3 second sleep keeps the worker busy beyond the end of the block below, where the
        // window is destroyed.
        commands.add(QStringLiteral("uname"), "/bin/sleep 0.3; echo stand-in uname\n");
        {
            TestMainWindow window(newLogPath(), AllPages);
            start(window);
            window.form()->actionGenerate_Support_File_2->trigger();
        }
        QVERIFY(readFile(CreateTroubleTicket::supportFilePath()).contains("stand-in uname\n"));
    }

    void doneOnTheConnectedPage()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {8});
        QTest::mouseClick(window.form()->connectedDoneButton, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(logged(window, QStringLiteral("User clicked 'Done' button on connected widget.")));
    }

    // realIds: the process's own user ids decide (this test runs as root);
    // otherwise the window is told it runs as a normal user.
    void rootWarning_data()
    {
        QTest::addColumn<bool>("realIds");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("lastLine");
        // NoButton in the answer column means that no box is expected and none is answered; the
        // two root rows differ only in the answer given.
        QTest::newRow("root, No") << true << int(QMessageBox::No) << true
                                  << "The user chose not to run as root.";
        QTest::newRow("root, Yes") << true << int(QMessageBox::Yes) << false
                                   << "----->  !!!!!!  The user chose to continue to run as root!";
        QTest::newRow("normal user") << false << int(QMessageBox::NoButton) << false
                                     << "User is running as a normal user.";
    }

    void rootWarning()
    {
        QFETCH(bool, realIds);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, lastLine);
        // Either id being 0 is enough to run the root rows; they are skipped only if both the real
        // and the effective user are not root.
        if (realIds && getuid() != 0 && geteuid() != 0)
            QSKIP("needs root");

        MessageBoxAnswerer boxes;
        if (answer != QMessageBox::NoButton)
            boxes.queue(QMessageBox::StandardButton(answer));
        TestMainWindow window(newLogPath(), AllPages);
        // Clears the preset answer, so the window falls back on the process's real ids. This has
        // to happen before start().
        if (realIds)
            window.rootUser.reset();
        start(window);
        // Waits with the event loop running, as the check for root need not be finished when
        // start() returns.
        QTRY_VERIFY(logged(window, lastLine));
        QCOMPARE(window.isVisible(), !closed);
        if (realIds) {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Warning"));
            QVERIFY(boxes.boxes()[0].text.startsWith(QStringLiteral("You appear to be runnning as a root user.")));
            QCOMPARE(boxes.boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        } else {
            // Gives a late warning 50 ms to appear; checking at once could miss it.
            QTest::qWait(50);
            QVERIFY(boxes.boxes().isEmpty());
        }
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
