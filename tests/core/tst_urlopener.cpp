// Opening a web page with stand-ins for xdg-open and Firefox on PATH: each
// records how many arguments it got and the first, may wait for a release
// file, and ends with the status it is given.
#include "core/Logger.h"
#include "core/UrlOpener.h"
#include "support/StandInCommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The & would split a command line in a shell, so every use of this URL also checks that it stays
// whole.
const QString Url = QStringLiteral("https://portal.example/x?a=1&b=2");
// The caller's own message: the tests pass it to open() and expect it as the last line once both
// programs have failed.
const QString FailureLine = QStringLiteral("Unable to launch the browser!");

// The quotes belong to the log text; the program itself receives the URL without them, as the
// recorded arguments show.
QString tryXdgOpen(const QString &url)
{
    return "Attempting to open the URL using xdg-open : xdg-open \"" + url + "\"";
}

QString tryFirefox(const QString &url)
{
    return "Attempting to open the URL using firefox : firefox \"" + url + "\"";
}

} // namespace

// Each test puts its scripts on PATH, calls UrlOpener::open and then lets the event loop run until
// the outcome shows in the log or in the scripts' records.
class TestUrlOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the log files, run1.log, run2.log and so on, so that no run shares a log with an
    // earlier one.
    int m_runs = 0;

    QString logPath() { return m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)); }

    // Only the shell's built-ins and absolute paths: PATH holds nothing but
    // the stand-ins.
    static void addStandIn(StandInCommands &commands, const QString &name, int status,
                           const QString &release = QString())
    {
        // The record is written before any waiting, so a test can see that the program has started
        // while it is still being held.
        QByteArray body = "printf '%s|%s' \"$#\" \"$1\" > '" + QFile::encodeName(commands.path(name)) + ".args'\n";
        // The wait ends when the release file exists, or after 100 rounds of 0.1 seconds, so a
        // script is not left running if its test fails early.
        if (!release.isEmpty())
            body += "i=0\nwhile [ ! -e '" + QFile::encodeName(release) + "' ] && [ $i -lt 100 ]; do\n"
                    "/bin/sleep 0.1; i=$((i+1)); done\n";
        commands.add(name, body + "exit " + QByteArray::number(status));
    }

    static QByteArray recorded(const StandInCommands &commands, const QString &name)
    {
        QFile file(commands.path(name) + QStringLiteral(".args"));
        // No record gives an empty result, which the tests read as "not started".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The log's first line is the program's version.
    static QStringList lines(Logger &logger) { return logger.getLines().mid(1); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void opens_data()
    {
        QTest::addColumn<int>("xdgOpenStatus"); // -1: no xdg-open on PATH
        QTest::addColumn<int>("firefoxStatus"); // -1: no firefox on PATH
        QTest::addColumn<QStringList>("log");

        // 127 is the status a shell gives for a command it cannot find. It has no explanation of
        // its own in the log, so the general line follows, as it does for status 9.
        const QStringList noXdgOpen{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 127",
                                    "Unknown failure code.  Does xdg-open exist!?", tryFirefox(Url)};
        const QString firefoxFailed =
            QStringLiteral("Unable to start the web page with firefox.  There isn't much more we can do.  (Error %1)");

        QTest::newRow("xdg-open opens it") << 0 << 0 << QStringList{tryXdgOpen(Url)};
        QTest::newRow("xdg-open starts, has no handler: firefox")
            << 4 << 0
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 4",
                           "Error 4 = The action failed.", tryFirefox(Url)};
        QTest::newRow("xdg-open fails in an undocumented way: firefox")
            << 9 << 0
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 9",
                           "Unknown failure code.  Does xdg-open exist!?", tryFirefox(Url)};
        QTest::newRow("no xdg-open: firefox") << -1 << 0 << noXdgOpen;
        // Neither program exists, so the Firefox line also carries 127, and the caller's message
        // closes the log.
        QTest::newRow("no browser at all") << -1 << -1 << (noXdgOpen + QStringList{firefoxFailed.arg(127), FailureLine});
        QTest::newRow("xdg-open and firefox both fail")
            << 3 << 1
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 3",
                           "Error 3 = A required tool could not be found.", tryFirefox(Url), firefoxFailed.arg(1),
                           FailureLine};
    }

    void opens()
    {
        QFETCH(int, xdgOpenStatus);
        QFETCH(int, firefoxStatus);
        QFETCH(QStringList, log);
        StandInCommands commands;
        // Without this a browser installed on the machine could open during the rows that leave
        // out a script.
        commands.hideSystemCommands();
        if (xdgOpenStatus >= 0)
            addStandIn(commands, QStringLiteral("xdg-open"), xdgOpenStatus);
        if (firefoxStatus >= 0)
            addStandIn(commands, QStringLiteral("firefox"), firefoxStatus);

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        // The exit status arrives after open() has returned, so the log is polled until it matches
        // in full.
        QTRY_COMPARE(lines(logger), log);
        if (xdgOpenStatus >= 0)
            QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        // Firefox is due after any outcome but 0, including -1 for a missing xdg-open. With 4 and
        // 0 both programs leave a record; with -1 and -1 neither does.
        if (xdgOpenStatus != 0 && firefoxStatus >= 0)
            QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
        // Gives a stray Firefox or a surplus log line time to appear; the checks before this point
        // would have passed too early to notice one.
        QTest::qWait(300);
        if (xdgOpenStatus == 0)
            QCOMPARE(recorded(commands, QStringLiteral("firefox")), QByteArray());
        QCOMPARE(lines(logger), log);
    }

    // xdg-open may run until the browser it started is closed: the caller
    // goes on at once, and a failure that comes later still brings Firefox.
    void aLateFailureStillFallsBack()
    {
        StandInCommands commands;
        commands.hideSystemCommands();
        // The file does not exist yet, which holds the script in its loop; its creation is the
        // signal to exit with status 4.
        const QString release = m_dir.filePath(QStringLiteral("release"));
        addStandIn(commands, QStringLiteral("xdg-open"), 4, release);
        addStandIn(commands, QStringLiteral("firefox"), 0);

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        QTest::qWait(300);
        // The script has been running for at least 300 ms and the log still holds just the
        // attempt: no failure has been reported and no fallback begun.
        QCOMPARE(lines(logger), QStringList{tryXdgOpen(Url)});

        // Opening for writing creates the file, and the temporary object closes it at once; its
        // existence is all the script looks for.
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
        // No polling is needed, because this line is logged before Firefox is tried.
        QVERIFY(lines(logger).contains(QStringLiteral("Error 4 = The action failed.")));
    }

    // The log may be gone when the outcome comes (a dialog closed, a window
    // ended): Firefox is still tried, and nothing is written to the old log.
    void theLogGoesFirst()
    {
        StandInCommands commands;
        commands.hideSystemCommands();
        // This needs a name of its own: the "release" file of the test above stays in the shared
        // directory and would let the script finish at once.
        const QString release = m_dir.filePath(QStringLiteral("release-log"));
        addStandIn(commands, QStringLiteral("xdg-open"), 4, release);
        // Firefox fails as well, so the steps that would log its failure and the caller's message
        // are also reached without a log.
        addStandIn(commands, QStringLiteral("firefox"), 1);

        auto logger = std::make_unique<Logger>(logPath());
        UrlOpener::open(logger.get(), Url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        // The logger must be gone before the release file appears, or the failure could be
        // reported while it still exists.
        logger.reset();
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
        // Keeps events running so that Firefox's own failure is handled within this test.
        QTest::qWait(200);
    }

    // Shell syntax in a URL reaches the browser unchanged as one argument.
    void theUrlIsOneArgument()
    {
        // System commands are not hidden here: touch has to be available, or a missing marker
        // would prove nothing.
        StandInCommands commands;
        addStandIn(commands, QStringLiteral("xdg-open"), 0);
        const QString marker = m_dir.filePath(QStringLiteral("injected"));
        // Tries a separator, both forms of command substitution, a pipe and unbalanced quotes; if
        // a shell read the URL, one of the touch commands could create the marker.
        const QString url = "http://h/a b\"c'd;touch " + marker + "&$(touch " + marker + ")`touch " + marker + "`|x";

        Logger logger(logPath());
        UrlOpener::open(&logger, url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + url.toUtf8());
        // Leaves time for a command started on the side to create the marker before its absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
    }
};

// The outcomes arrive through the event loop, so a QCoreApplication must exist; no window is
// needed.
QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
