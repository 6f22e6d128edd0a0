#pragma once

#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "server/Http.h"
#include "wizard/WorkerRegister.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AboutDialog;
class Configuration;
class CreateTroubleTicket;
class HardwareConfig;
class Helpdesk;
class LogDialog;
class NetworkManager;
class PageBase;
class PleaseWait;
class PropertiesReader;
class RemoteUpload;
class QFrame;
class QLabel;
class QMovie;
class XMLConfigParser;

namespace Ui {
class MainWindow;
}

// The wizard's shell and only switchboard. It owns the shared engines and the
// designer form, shows one page object at a time (a new one for every visit),
// and when a page is done does the bookkeeping between two pages (back list,
// hand-over text, log-upload entry) and switches. Pages talk back through
// their done() and back() signals; besides, a page may set the run's exit
// status, end the run or wait for the start-up question (through PageBase,
// which asks the statics below).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Logs to the fixed log file.
    explicit MainWindow(QWidget *parent = nullptr);
    // Logs to another file, so that tests can run side by side.
    explicit MainWindow(const QString &logPath, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Reads "-username" and "-password" into the preset credentials. Every
    // password given is masked in the log, and its bytes in argv are
    // overwritten.
    void parseArguments(int argc, char **argv);
    // Where the session state and the profile conditions read the release
    // (the system's files unless changed); set before setStartPage.
    void setReleaseFiles(const OsReleaseInfo::Files &files) { m_releaseFiles = files; }
    // How long the registration call, the validation request and each upload
    // to the enrollment server may take in all before they count as
    // unanswered; applies to the requests started after the call.
    static constexpr int RequestDeadlineMs = Http::DefaultDeadlineMs;
    void setRequestDeadline(int milliseconds) { m_requestDeadlineMs = milliseconds; }
    // Creates the engines, checks that NetworkManager answers (else a box and
    // exit status 1) and shows page 0. Called once, after show().
    void setStartPage();

    // Worker threads that must end before the window and its log go.
    WorkerRegister *workers() { return &m_workers; }

    // A line in the run's log, for what the process entry has to say.
    void logLine(const QString &text) { m_logger.log(text); }
    // The run's log, for the ends of the process (keepLogForExit).
    Logger *runLog() { return &m_logger; }
    // Once the window is closed: ends the process with the status when a
    // worker still runs (a script that hangs, the wait for the new
    // connection), which would otherwise keep the process and the one-copy
    // lock for as long as it lasts; returns when nothing runs.
    void endUnfinishedWork(int status);

    // Runs `then` (on the window's thread) once the start-up question is
    // answered Yes, at once when none is open or coming; dropped when the
    // answer ends the run or the context goes first. While the question is
    // open nothing may leave page 0: whatever page 0 would do next, boxes
    // included, waits here.
    static void afterStartQuestion(QWidget *window, QObject *context, std::function<void()> then);
    // Whether the start-up question is still coming or open: false once its
    // answer has reached the window.
    bool startQuestionPending() const { return m_startQuestionPending; }

    // The exit status of a run that closed the window after a failure (0
    // when nothing failed); a page of the window sets it before closing,
    // through PageBase::setExitStatus.
    int exitStatus() const { return m_exitStatus; }
    static void setExitStatus(QWidget *window, int status);

    // Whether the program runs as root (real or effective user id 0); the
    // start-up checks warn then. Tests answer for another user here.
    virtual bool runningAsRoot() const;

    // How long the end of a run waits for the status upload under way.
    static constexpr int StatusUploadWaitMs = 3000;
    // Ends the process with the status from a page of the window (a run whose
    // network ends it on the connected page): first the status upload under
    // way may finish, for StatusUploadWaitMs at most, so the run's last report
    // reaches the server.
    [[noreturn]] static void endRun(QWidget *window, int status);

protected:
    // The page object for a page id, made as the id's row of the page table
    // says, or null when the wizard has no page of that id (the switch is then
    // refused as an unknown page). Tests plug stand-in pages in here.
    virtual PageBase *makePage(int pageId);
    void switchToPage(int pageId);

    Ui::MainWindow *form() const { return m_ui; }
    Logger *logger() { return &m_logger; }
    Configuration *configuration() const { return m_configuration.get(); }
    XMLConfigParser *parser() const { return m_parser.get(); }
    NetworkManager *networkManager() const { return m_networkManager.get(); }
    HardwareConfig *hardwareConfig() const { return m_hardwareConfig.get(); }
    PageBase *currentPage() const { return m_currentPage; }
    QList<int> backList() const { return m_backList; }
    QString presetUserName() const { return m_presetUserName; }
    QString presetPassword() const { return m_presetPassword; }
    QString activeTabStyle() const { return m_activeTabStyle; }
    QString inactiveTabStyle() const { return m_inactiveTabStyle; }

    // Colour of a resources.properties value as "r,g,b"; "230,225,207" when empty.
    static QString colourTriplet(const QString &value);
    static int hexPairValue(const QString &pair);

private slots:
    void widgetDone();
    void anyBackButtonClicked();
    void connectedDoneClicked();
    void setWelcomeBanners(QString newbanner);
    void fileQuit();
    void helpAbout();
    void optionAdvancedEnableAdvancedLogging();
    void helpNetworkHelpdesk();
    void optionGenerateSupport();
    void optionRenewIp();
    void optionShowHiddenNetworks();
    void optionShowLog();
    void optionStartOver();
    void optionTakeScreenshot();
    void optionUploadLog();
    void troubleTicketDone();
    void uploadDone();
    void logUploadStatus();
    void slotStartupChecks();

private:
    // Status numbers the window reports to the enrollment server.
    static constexpr int CredentialsDoneStatus = 1000;
    static constexpr int ConnectedStatus = 20000;

    struct PageRow;
    static const PageRow *findPageRow(int pageId);
    // The wizard's own page, given the form, the log and the engines; the
    // pages that talk to the enrollment server take the request deadline too.
    template <class PageClass> PageBase *newPage();
    template <class PageClass> PageBase *newPageWithDeadline();

    void construct();
    void connectMenus();
    void loadSessionFile();
    void applyColourScheme();
    void setLogo();
    void setStaticLabels();
    void resetTabStyles();
    void showPage(const PageRow &row, PageBase *page);
    void refuseSwitch(int pageId);
    void updateUploadEntry(int nextPage);
    void takeIdentifiers();
    void releaseCurrentPage();
    void startQuestionAnswered(QMessageBox::StandardButton answer);
    // Uploads to the enrollment server (MainWindowUploads.cpp).
    int chosenUploadFlags() const;
    void sendStatus(int status);
    void sendInitialData();
    void waitForStatusUpload();
    // Menu helpers (MainWindowMenus.cpp).
    bool refuseWhileBusy(bool busy);
    void tellStillRunning(const QString &what);

    // The log comes first so that it is the last member to go; whatever else
    // may log on its way out goes before it (see the destructor).
    Logger m_logger;
    WorkerRegister m_workers;
    OsReleaseInfo::Files m_releaseFiles;
    std::unique_ptr<XMLConfigParser> m_parser;
    std::unique_ptr<Configuration> m_configuration;
    std::unique_ptr<HardwareConfig> m_hardwareConfig;
    std::unique_ptr<NetworkManager> m_networkManager;
    std::unique_ptr<PropertiesReader> m_resources;
    std::unique_ptr<QMovie> m_loadingMovie;
    Ui::MainWindow *m_ui = nullptr;
    PageBase *m_currentPage = nullptr;
    QList<int> m_backList;
    bool m_initialDataSent = false;
    int m_requestDeadlineMs = RequestDeadlineMs;
    int m_exitStatus = 0;
    // The root question is coming or open; what waits for its answer.
    bool m_startQuestionPending = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_afterStartQuestion;
    // The status message in flight (no parent; it goes with its completion).
    RemoteUpload *m_statusUpload = nullptr;
    // The machine description or log upload last sent (a child of the window).
    RemoteUpload *m_logUpload = nullptr;
    QString m_handOverText;
    QString m_activeTabStyle;
    QString m_inactiveTabStyle;
    QString m_presetUserName;
    QString m_presetPassword;
    // The menus' dialogs: children of the window, at most one of each.
    LogDialog *m_logDialog = nullptr;
    AboutDialog *m_aboutDialog = nullptr;
    Helpdesk *m_helpdesk = nullptr;
    // The support file or log upload under way: one at a time, one notice.
    std::unique_ptr<CreateTroubleTicket> m_troubleTicket;
    std::unique_ptr<PleaseWait> m_pleaseWait;
    // The log upload under way, a child of the window; m_logUpload too,
    // unless the machine description has taken that place meanwhile.
    RemoteUpload *m_runningLogUpload = nullptr;
    // The window's children once the form is built; any later child (dialogs,
    // uploads) is deleted by the destructor while the log still exists.
    QList<QObject *> m_formChildren;
};
