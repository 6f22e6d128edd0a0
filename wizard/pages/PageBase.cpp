/*
 * Gives the pages their common access to the form, the session state and the main window, and runs
 * worker threads for them. A script goes from runScript through startWorker to threadScriptDone,
 * which calls the stored continuation. If the page is destroyed first, the destructor hands the
 * thread over and the continuation is never called.
 */
#include "wizard/pages/PageBase.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/settings/ThreadRunScript.h"
#include "wizard/MainWindow.h"
#include "wizard/MainWindowForm.h"
#include "wizard/WorkerRegister.h"

PageBase::PageBase(int pageId, Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                   NetworkManager *networkManager)
    : QWidget(nullptr),
      m_ui(ui),
      m_logger(logger),
      m_config(config),
      m_parser(parser),
      m_networkManager(networkManager),
      m_pageId(pageId)
{
}

PageBase::~PageBase()
{
    // Set only between runScript and threadScriptDone, so a non-null pointer means the script's
    // end has not been handled yet.
    if (m_scriptThread)
        handOverWorker(m_scriptThread);
}

void PageBase::activate(bool) {}

void PageBase::refresh() {}

int PageBase::getNextPage()
{
    return m_nextPage;
}

void PageBase::log(const QString &text) const
{
    logTo(m_logger, text);
}

QWidget *PageBase::mainWindow() const
{
    return m_ui ? m_ui->centralWidget->window() : nullptr;
}

void PageBase::afterStartQuestion(std::function<void()> then)
{
    MainWindow::afterStartQuestion(mainWindow(), this, std::move(then));
}

void PageBase::setExitStatus(int status) const
{
    MainWindow::setExitStatus(mainWindow(), status);
}

void PageBase::endRun(int status) const
{
    MainWindow::endRun(mainWindow(), status);
}

NetworkItem PageBase::chosenNetwork() const
{
    // Looked up afresh on each call, so a changed network index takes effect at once.
    return m_parser->getNetworkItem(m_config->getNetworkIndex());
}

ConfigProfile PageBase::chosenProfile() const
{
    return chosenNetwork().getProfile(m_config->getProfileIndex());
}

void PageBase::startWorker(QThread *worker, QThread::Priority priority)
{
    if (m_workers)
        m_workers->add(worker);
    worker->start(priority);
}

void PageBase::handOverWorker(QThread *worker)
{
    // Cut off first, so that a thread ending later cannot call into a page that is being
    // destroyed.
    disconnect(worker, nullptr, this, nullptr);
    if (m_workers) {
        m_workers->release(worker);
        return;
    }
    // Destroying a QThread that is still running aborts the program.
    worker->wait();
    delete worker;
}

void PageBase::runScript(const QString &script, std::function<void()> then)
{
    // There is one slot for the continuation and one for the thread, so a second script may start
    // only after the first has ended.
    m_afterScript = std::move(then);
    m_scriptThread = new ThreadRunScript(m_logger, script, 1);
    // Connected before the start, so that even a very short script cannot finish unnoticed.
    connect(m_scriptThread, &QThread::finished, this, &PageBase::threadScriptDone);
    startWorker(m_scriptThread, QThread::InheritPriority);
}

void PageBase::threadScriptDone()
{
    disconnect(m_scriptThread, &QThread::finished, this, &PageBase::threadScriptDone);
    // finished() comes just before the thread's last steps.
    m_scriptThread->wait();
    delete m_scriptThread;
    m_scriptThread = nullptr;
    // Taken out first: what follows may start the next script.
    const std::function<void()> then = std::move(m_afterScript);
    m_afterScript = nullptr;
    // Comes last, with both members already cleared: a script started in here fills them again,
    // and clearing them afterwards would lose it.
    then();
}
