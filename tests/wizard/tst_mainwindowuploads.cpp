// The main window's reports to the enrollment server, by the chosen network's
// upload flags, with stand-in pages: status 1000 after the credentials page,
// 20000 at every connected page, the machine description once per run; and
// the completion exit that waits for the last status upload.
#include "TestMainWindow.h"

#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ServerAddress = QStringLiteral("http://127.0.0.1/upload/post.php");
constexpr int SendInitialData = 2;
constexpr int SendStatus = 4;

// A connected page whose network ends the run there: it exits the way the
// wizard's own does.
class ExitingPage : public PageBase
{
public:
    using PageBase::PageBase;
    void activate(bool) override { MainWindow::endRun(mainWindow(), 0); }
};

class ExitingMainWindow : public TestMainWindow
{
public:
    using TestMainWindow::TestMainWindow;

protected:
    PageBase *makePage(int pageId) override
    {
        if (pageId == 8)
            return new ExitingPage(pageId, form(), logger(), configuration(), parser(), networkManager());
        return TestMainWindow::makePage(pageId);
    }
};

// What an upload reported: "status N" or "initial data", from the message
// inside the posted form field.
QString describe(const QByteArray &request)
{
    const QByteArray field = LocalHttpServer::body(request);
    const QString message = QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(int(qstrlen("xmlData=")))));
    if (message.contains("<Session>"))
        return QStringLiteral("initial data");
    const QRegularExpressionMatch status = QRegularExpression("<SessionUpdate status=\"(\\d+)\"/>").match(message);
    return status.hasMatch() ? "status " + status.captured(1) : message;
}

NetworkItem networkWithFlags(Logger *logger, int flags, int completion = 1)
{
    NetworkItem item(logger);
    item.setEnableRemoteUpload(flags);
    item.setCompletionBehavior(completion);
    return item;
}

// A started window whose configuration holds the networks given, the first one chosen.
void start(TestMainWindow &window, const QList<NetworkItem> &networks)
{
    window.show();
    window.setStartPage();
    window.parser()->setServerAddress(ServerAddress);
    window.parser()->setLicensee("Licensee & Co");
    for (const NetworkItem &item : networks)
        window.parser()->addNetworkItem(item);
    window.configuration()->setNetworkIndex(0);
}

} // namespace

class TestMainWindowUploads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LocalHttpServer m_server;
    int m_logs = 0;
    QString newLogPath() { return m_dir.filePath(QStringLiteral("uploads%1.log").arg(++m_logs)); }

    // The uploads that arrived since the count given, once the window has no
    // status upload in flight.
    QStringList uploadsSince(int before, int expected)
    {
        m_server.waitForRequests(before + expected, 5000);
        QTest::qWait(50); // nothing more arrives
        QStringList result;
        for (const QByteArray &request : m_server.requests().mid(before))
            result.append(describe(request));
        return result;
    }

    // Waits until the window has logged the result of its n-th status upload
    // (so the next one does not find it still running).
    static void awaitStatusResults(TestMainWindow &window, int n)
    {
        const auto results = [&window] {
            return int(window.logger()->getLines().filter(QRegularExpression("^Status upload result : ")).size());
        };
        QTRY_COMPARE(results(), n);
    }

    void finish(TestMainWindow &window, int next)
    {
        QVERIFY(window.standIn());
        window.standIn()->finish(next);
    }

    // Runs the window in a child process through the exiting connected page.
    void runCompletionChild(const QString &path, int *exitCode, QByteArray *log)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString logPath = newLogPath();
        child.start(QCoreApplication::applicationFilePath(), {"--completion-child", path, logPath});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        *exitCode = child.exitCode();
        *log = readFile(logPath);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start(80));
        m_server.setResponse("*", LocalHttpServer::Response());
    }

    void uploadsByFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("uploads");

        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("log upload only") << 1 << QStringList();
        QTest::newRow("initial data") << SendInitialData << QStringList{"initial data"};
        QTest::newRow("status messages") << SendStatus << QStringList{"status 1000", "status 20000"};
        QTest::newRow("both") << (SendInitialData | SendStatus)
                              << QStringList{"initial data", "status 1000", "status 20000"};
    }

    // 0 -> 4 -> 5 -> 8: the description at the first of pages 4 and 5, 1000
    // when page 4 is done, 20000 before page 8.
    void uploadsByFlags()
    {
        QFETCH(int, flags);
        QFETCH(QStringList, uploads);
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {networkWithFlags(window.logger(), flags)});
        const int before = int(m_server.requests().size());

        const bool status = flags & SendStatus;
        finish(window, 4);
        QTRY_COMPARE(m_server.requests().size(), before + int(uploads.count("initial data")));
        finish(window, 5);
        awaitStatusResults(window, status ? 1 : 0);
        finish(window, 8);
        QCOMPARE(uploadsSince(before, int(uploads.size())), uploads);
        awaitStatusResults(window, status ? 2 : 0);
        QVERIFY(window.logger()->getLines().contains("Upload value : " + QString::number(flags)));
        if (status)
            QVERIFY(window.logger()->getLines().contains("Status upload result : 200"));
    }

    // A second pass keeps the run: the description goes out once, at the
    // first page 4 or 5 whose network asks for it; 20000 at every page 8.
    void secondPassAfterStartOver()
    {
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {networkWithFlags(window.logger(), SendStatus),
                       networkWithFlags(window.logger(), SendInitialData | SendStatus)});
        const int before = int(m_server.requests().size());
        finish(window, 5);
        finish(window, 8);
        awaitStatusResults(window, 1);
        QCOMPARE(uploadsSince(before, 1), QStringList{"status 20000"});

        // The run goes round again with the second network chosen.
        window.configuration()->setNetworkIndex(1);
        finish(window, 1);
        finish(window, 4);
        QTRY_COMPARE(m_server.requests().size(), before + 2);
        finish(window, 5);
        awaitStatusResults(window, 2);
        finish(window, 8);
        awaitStatusResults(window, 3);
        QCOMPARE(uploadsSince(before, 4), (QStringList{"status 20000", "initial data", "status 1000", "status 20000"}));
    }

    // A new status message while the previous one is still running drops it.
    void oldStatusUploadIsDropped()
    {
        m_server.setResponse("/slow/post.php", LocalHttpServer::Response::silence());
        TestMainWindow window(newLogPath(), AllPages);
        start(window, {networkWithFlags(window.logger(), SendStatus)});
        window.parser()->setServerAddress("http://127.0.0.1/slow/post.php");
        const int before = int(m_server.requests().size());
        finish(window, 5);
        finish(window, 8);
        QVERIFY(m_server.waitForRequests(before + 1));
        finish(window, 5);
        finish(window, 8);
        QVERIFY(m_server.waitForRequests(before + 2));
        QVERIFY(window.logger()->getLines().contains("<Warning>  There was an old status upload thread alive!"));
        QVERIFY(!window.logger()->getLines().join('\n').contains("Status upload result"));
    }

    // Completion behaviour 2 ends the process at the connected page, but not
    // before the server has the status upload, or the bound has passed.
    void completionExitWaitsForTheStatusUpload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("endOfWait");
        QTest::newRow("server answers") << "/upload/post.php" << QByteArray("The status upload finished.");
        QTest::newRow("server stays silent")
            << "/silent/post.php"
            << "The status upload did not finish within " + QByteArray::number(MainWindow::StatusUploadWaitMs)
                   + " ms; the run ends without it.";
    }

    void completionExitWaitsForTheStatusUpload()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, endOfWait);
        m_server.setResponse("/silent/post.php", LocalHttpServer::Response::silence());
        const int before = int(m_server.requests().size());

        int exitCode = -1;
        QByteArray log;
        runCompletionChild(path, &exitCode, &log);
        QCOMPARE(exitCode, 0);
        const QList<QByteArray> received = m_server.requests().mid(before);
        QCOMPARE(received.size(), 1);
        QCOMPARE(describe(received.first()), QStringLiteral("status 20000"));
        // What ended the wait: the upload's answer, or the time limit.
        QVERIFY2(log.contains(endOfWait), log.constData());
    }
};

// The child of completionExitWaitsForTheStatusUpload: a run that reaches the
// connected page with completion behaviour 2. It ends by the exit call alone.
static int runCompletionChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    ExitingMainWindow window(QString::fromLocal8Bit(argv[3]), AllPages);
    start(window, {networkWithFlags(window.logger(), SendStatus, 2)});
    window.parser()->setServerAddress("http://127.0.0.1" + QString::fromLocal8Bit(argv[2]));
    window.standIn()->finish(8);
    return 3; // not reached: the exit call ends the process
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--completion-child") == 0)
        return runCompletionChild(argc, argv);
    QApplication app(argc, argv);
    TestMainWindowUploads test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowuploads.moc"
