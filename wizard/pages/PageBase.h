#pragma once

#include "core/config/WizardPages.h"
#include "wizard/Panels.h"

#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>

class ConfigProfile;
class Configuration;
class Logger;
class NetworkItem;
class NetworkManager;
class ThreadRunScript;
class WorkerRegister;
class XMLConfigParser;

namespace Ui {
class MainWindow;
}

// Base of the wizard pages. A page is a controller, not a window: a parentless
// widget that is never shown, driving the widgets of the main window's form.
// The main window makes a new page for every visit, calls activate(), and
// deletes it after done() or back(). A page never switches pages or deletes
// itself: it sets m_nextPage and emits done(), or emits back(). Besides, a
// page may wait for the start-up question, set the run's exit status or end
// the run, through the members below that ask the main window.
class PageBase : public QWidget
{
    Q_OBJECT

public:
    PageBase(int pageId, Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
             NetworkManager *networkManager);
    ~PageBase() override;

    // Called once, right after the page is made and connected; backEnabled
    // tells whether the main window has a page to go back to.
    virtual void activate(bool backEnabled);
    // The user asked to see hidden networks.
    virtual void refresh();
    virtual int getNextPage();

    int getPageId() const { return m_pageId; }
    // Where a page registers the worker threads it starts (see WorkerRegister);
    // set by the main window before activate().
    void setWorkerRegister(WorkerRegister *workers) { m_workers = workers; }

    // Text handed over from the previous page; a page may set it for the next.
    QString m_errText;

signals:
    void done();
    void back();

protected:
    void log(const QString &text) const;
    // The main window the form belongs to: the parent of the page's message boxes.
    QWidget *mainWindow() const;
    // Runs `then` once the main window's start-up question is answered Yes
    // (see MainWindow::afterStartQuestion); at once outside a main window.
    void afterStartQuestion(std::function<void()> then);
    // The exit status of the run once the window closes after a failure;
    // ignored for a page outside a main window.
    void setExitStatus(int status) const;
    // Ends the process with the status, after the main window's status upload
    // under way has had its chance to finish.
    [[noreturn]] void endRun(int status) const;
    // The network item and profile the session has chosen.
    NetworkItem chosenNetwork() const;
    ConfigProfile chosenProfile() const;
    // Starts a worker the page keeps, registered so that the wizard waits for it.
    void startWorker(QThread *worker, QThread::Priority priority);
    // Hands the page's worker over as the page goes, cut off from the page: the
    // register deletes it once it has ended. Without a register (a page outside
    // a main window) the worker is waited for and deleted here.
    void handOverWorker(QThread *worker);
    // Runs one of the profile's transition scripts on a worker; `then` follows
    // on the GUI thread once the script has ended, whatever its exit status.
    // A page that goes while its script runs hands the worker over.
    void runScript(const QString &script, std::function<void()> then);

    Ui::MainWindow *m_ui;              // the main window's form; not owned
    Logger *m_logger;                  // not owned
    Configuration *m_config;           // not owned
    XMLConfigParser *m_parser;         // not owned
    NetworkManager *m_networkManager;  // not owned
    int m_nextPage = -1; // a PageId
    int m_pageId;
    WorkerRegister *m_workers = nullptr; // not owned; null outside a main window

private slots:
    void threadScriptDone();

private:
    ThreadRunScript *m_scriptThread = nullptr; // the running script's worker
    std::function<void()> m_afterScript;
};
