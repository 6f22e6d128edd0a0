// The log upload of the Support menu against a local server on port 80 of a
// private network namespace (with-netns): the comment dialog, the notice, the
// outcome boxes, one upload at a time, and the deadline of a hanging one.
#include "TestMainWindow.h"

#include "core/config/XMLConfigParser.h"
#include "support/LocalHttpServer.h"
#include "support/MessageBoxAnswerer.h"
#include "wizard/LogUploadInformation.h"
#include "wizard/MainWindowForm.h"
#include "wizard/PleaseWait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Answers the comment dialog as a user would: types the comment, then OK or Cancel.
class CommentAnswerer : public QObject
{
public:
    CommentAnswerer(const QString &comment, QDialogButtonBox::StandardButton button)
        : m_comment(comment), m_button(button)
    {
        // Polls every 10 ms instead of waiting for a signal. The tests read `answered` straight
        // after trigger(), so the dialog has to be dealt with inside that call, by a timer tick
        // while the dialog runs. The answerer must therefore exist before the action is triggered.
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(10);
    }
    // Counts dialog objects, not ticks: each dialog is marked when it is first handled, so a
    // second upload in the same test brings this to 2.
    int answered = 0;

private:
    void answer()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<LogUploadInformation *>(window);
            if (!dialog || !dialog->isVisible() || dialog->property("bh_answered").toBool())
                continue;
            // Marked before any key is sent, so a later tick that still finds this dialog visible
            // doesn't type the comment again.
            dialog->setProperty("bh_answered", true);
            ++answered;
            auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("userCommentEdit"));
            // An empty comment splits into one empty line, so nothing is typed. "a\nb" gives two
            // lines with one Return between them, entered as a key press like a user's.
            const QStringList lines = m_comment.split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(edit, Qt::Key_Return);
                QTest::keyClicks(edit, lines[i]);
            }
            // The lookup is by object name, so renaming the button box or the edit field in the
            // dialog breaks every test here.
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("bottomButtonBox"))->button(m_button)->click();
        }
    }

    QTimer m_timer;
    QString m_comment;
    QDialogButtonBox::StandardButton m_button;
};

} // namespace

// All tests share one server, so each that checks the number of requests takes it at its start and
// compares against that, not against zero. The answerers are declared before the window and so
// outlive it.
class TestLogUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first window logs to upload1.log and no two windows share a file.
    int m_logs = 0;
    LocalHttpServer m_server;

    // Gives a shown window whose upload address has no port, hence port 80, where m_server
    // listens. A test that needs another address overrides it afterwards.
    std::unique_ptr<TestMainWindow> startedWindow()
    {
        auto window = std::make_unique<TestMainWindow>(m_dir.filePath(QStringLiteral("upload%1.log").arg(++m_logs)),
                                                       AllPages);
        window->show();
        window->setStartPage();
        window->parser()->setServerAddress(QStringLiteral("http://127.0.0.1/bh/upload.php"));
        window->parser()->setLicensee(QStringLiteral("LIC-7"));
        return window;
    }

    // Escape closes only the notice; the upload behind it keeps running. A failing QCOMPARE here
    // returns from this helper alone: the test is marked failed, but the calling function carries
    // on.
    static void dismissNotices()
    {
        for (QWidget *notice : QApplication::topLevelWidgets()) {
            if (qobject_cast<PleaseWait *>(notice) && notice->isVisible())
                QTest::keyClick(notice, Qt::Key_Escape);
        }
        QCOMPARE(visiblePleaseWaits(), 0);
    }

private slots:
    // If the port can't be opened, Qt Test runs none of the tests below.
    void initTestCase() { QVERIFY(m_server.start(80)); }

    // The comment travels percent-encoded inside the message, which is itself
    // encoded as the form field: encoded twice on the wire.
    void uploaded()
    {
        m_server.setResponse(QStringLiteral("/bh/upload.php"), {200, "OK", {}, "done"});
        const int before = m_server.requests().size();
        MessageBoxAnswerer boxes;
        const QString comment = QStringLiteral("No network at 9:00 & later\n100% sure");
        CommentAnswerer dialog(comment, QDialogButtonBox::Ok);
        auto window = startedWindow();
        window->logger()->log(QStringLiteral("a line of the log"));

        window->form()->action_Upload_Log_Data->trigger();
        // No event loop runs between trigger() and these two checks, so the notice is seen while
        // the upload is still pending.
        QCOMPARE(dialog.answered, 1);
        QCOMPARE(visiblePleaseWaits(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 20000);
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Success"));
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Your log data has been uploaded to the remote server."));
        QCOMPARE(visiblePleaseWaits(), 0);

        QCOMPARE(m_server.requests().size(), before + 1);
        const QByteArray request = m_server.requests().last();
        const QByteArray body = LocalHttpServer::body(request);
        QVERIFY(request.startsWith("POST /bh/upload.php HTTP/1.1\r\n"));
        // Traced for single characters: a space becomes %20 and then %2520, the line break %0A and
        // then %250A, the percent sign %25 and then %2525.
        const QByteArray twice = QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(comment)));
        // The tags around the comment belong to the message itself and are encoded once, so < is
        // %3C here, not %253C.
        QVERIFY2(body.contains("%3CCm%3E" + twice + "%3C%2FCm%3E"), body.constData());
        // The first eight bytes are dropped and one round of encoding is undone. The log text
        // inside is still encoded once, so the check below looks for "a%20line%20of%20the%20log".
        const QString message = QString::fromUtf8(QByteArray::fromPercentEncoding(body.mid(8)));
        QVERIFY(message.contains(QStringLiteral("sid=\"LIC-7\"")));
        QVERIFY(message.contains(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("a line of the log")))));
        QVERIFY(window->logger()->getLines().contains(QStringLiteral("Attempting to upload the log...")));
    }

    void serverUnreachable()
    {
        MessageBoxAnswerer boxes;
        CommentAnswerer dialog(QString(), QDialogButtonBox::Ok);
        auto window = startedWindow();
        window->parser()->setServerAddress(QStringLiteral("http://127.0.0.2/bh/upload.php"));
        window->form()->action_Upload_Log_Data->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 20000);
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Error"));
        // Code 0 stands for no HTTP answer at all; the upload that hits its deadline ends with the
        // same text.
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("Unable to upload your log data to the server.  Got error code : 0"));
        QCOMPARE(visiblePleaseWaits(), 0);
    }

    void cancelled()
    {
        const int before = m_server.requests().size();
        MessageBoxAnswerer boxes;
        CommentAnswerer dialog(QStringLiteral("never sent"), QDialogButtonBox::Cancel);
        auto window = startedWindow();
        // Waits for this start-up line before counting, so that it can't land behind the count and
        // spoil the exact comparison of the new lines below.
        QTRY_VERIFY(window->logger()->getLines().contains(QStringLiteral("User is running as a normal user.")));
        const int lines = window->logger()->getLines().size();
        window->form()->action_Upload_Log_Data->trigger();
        QCOMPARE(dialog.answered, 1);
        QCOMPARE(window->logger()->getLines().mid(lines), QStringList{"Log upload cancelled."});
        // Nothing is expected to happen, so there is no condition to wait for: the pause gives a
        // wrongly started upload time to show itself.
        QTest::qWait(100);
        QCOMPARE(visiblePleaseWaits(), 0);
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(m_server.requests().size(), before);
    }

    // While one upload hangs (its notice dismissed), a support file is
    // refused; a second upload replaces the stale one, which never reports.
    void staleUploadReplaced()
    {
        // Answers are handed out in order: the first request hangs, the second gets the 200.
        m_server.setResponses(QStringLiteral("/bh/upload.php"),
                              {LocalHttpServer::Response::silence(), {200, "OK", {}, "done"}});
        const int before = m_server.requests().size();
        MessageBoxAnswerer boxes;
        CommentAnswerer dialog(QStringLiteral("first"), QDialogButtonBox::Ok);
        auto window = startedWindow();
        window->form()->action_Upload_Log_Data->trigger();
        // The first request must have arrived before the second upload starts, or the second could
        // take the silent answer.
        QVERIFY(m_server.waitForRequests(before + 1));
        dismissNotices();

        window->form()->actionGenerate_Support_File_2->trigger();
        const QString refused =
            QStringLiteral("A support file or log upload is still under way; the request is refused.");
        // count() matches whole lines, so the text must be exactly this, logged once.
        QCOMPARE(window->logger()->getLines().count(refused), 1);
        QCOMPARE(boxes.describe(), QStringLiteral("Please Wait: Brightharbour is still busy with the log upload.  "
                                                  "Please try again when it has finished."));

        window->form()->action_Upload_Log_Data->trigger();
        QCOMPARE(dialog.answered, 2);
        QVERIFY(window->logger()->getLines().contains(
            QStringLiteral("<Warning> There was a stale log upload object found!")));
        // The refusal was box 0, so success is box 1; the replaced upload adds none.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 2, 20000);
        QCOMPARE(boxes.boxes()[1].title, QStringLiteral("Success"));
        QCOMPARE(m_server.requests().size(), before + 2);
        // Leaves time for a late report from the replaced upload, which would raise the count to
        // 3.
        QTest::qWait(200);
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(visiblePleaseWaits(), 0);
    }

    // An upload that gets no answer ends at its deadline with the error box;
    // the menu actions are free again afterwards.
    void hangingUploadEndsAtTheDeadline()
    {
        m_server.setResponses(QStringLiteral("/bh/upload.php"),
                              {LocalHttpServer::Response::silence(), {200, "OK", {}, "done"}});
        MessageBoxAnswerer boxes;
        CommentAnswerer dialog(QString(), QDialogButtonBox::Ok);
        auto window = startedWindow();
        // Set before the upload starts and short enough to expire well within the wait below.
        window->setRequestDeadline(800);
        window->form()->action_Upload_Log_Data->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 10000);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("Unable to upload your log data to the server.  Got error code : 0"));
        QCOMPARE(visiblePleaseWaits(), 0);

        window->form()->action_Upload_Log_Data->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 2, 10000);
        QCOMPARE(boxes.boxes()[1].title, QStringLiteral("Success"));
        // filter() matches parts of lines, so a refusal of either kind of request would be found.
        QCOMPARE(window->logger()->getLines().filter(QStringLiteral("the request is refused")).size(), 0);
    }
};

QTEST_MAIN(TestLogUpload)
#include "tst_logupload.moc"
