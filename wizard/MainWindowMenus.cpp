// The main window's menu actions, the Done button of the connected page and
// the start-up checks. Actions that need the engines do nothing before the
// start page has made them.
#include "wizard/MainWindow.h"

#include "core/config/Configuration.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "server/CreateTroubleTicket.h"
#include "server/RemoteUpload.h"
#include "wizard/AboutDialog.h"
#include "wizard/Helpdesk.h"
#include "wizard/LogDialog.h"
#include "wizard/LogUploadInformation.h"
#include "wizard/PleaseWait.h"
#include "wizard/QuestionBox.h"
#include "wizard/pages/PageBase.h"

#include <QMessageBox>
#include <QProcess>

#include <unistd.h>

void MainWindow::fileQuit()
{
    const auto answer = QMessageBox::question(this, QStringLiteral("Exit Brightharbour"),
                                              QStringLiteral("Are you sure you want to exit Brightharbour?"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        close();
}

// Only the pages go; the session state (network, credentials, show-hidden
// flag), the hand-over text and the uploads stay. A page whose worker still
// runs is not deleted under it, and no second worker is started beside it.
void MainWindow::optionStartOver()
{
    if (!m_configuration)
        return;
    const QStringList running = m_workers.runningDescriptions();
    if (!running.isEmpty()) {
        m_logger.log(QStringLiteral("Not starting over: a worker is still running."));
        tellStillRunning(running.join(QStringLiteral(" and ")));
        return;
    }
    m_logger.log(QStringLiteral("Starting over."));
    m_backList.clear();
    resetTabStyles();
    releaseCurrentPage();
    switchToPage(PageId::NetworkList);
}

void MainWindow::optionShowHiddenNetworks()
{
    if (!m_configuration)
        return;
    m_configuration->setShowHiddenNetworks(true);
    if (m_currentPage)
        m_currentPage->refresh();
}

void MainWindow::optionShowLog()
{
    delete m_logDialog;
    m_logDialog = new LogDialog(this, &m_logger);
    m_logDialog->show();
}

void MainWindow::helpNetworkHelpdesk()
{
    if (!m_parser)
        return;
    delete m_helpdesk;
    m_helpdesk = new Helpdesk(this, m_parser.get(), &m_logger);
    m_helpdesk->show();
}

void MainWindow::helpAbout()
{
    delete m_aboutDialog;
    m_aboutDialog = new AboutDialog(m_parser.get(), this);
    m_aboutDialog->show();
}

// The notice can be dismissed with Escape, which frees the menus while the
// support file or the log upload still runs. The support file's worker cannot
// be stopped: nothing else starts before it ends. A log upload ends by its
// deadline at the latest, and a new one replaces it; the support file waits
// for it, so that there is one notice at a time.
bool MainWindow::refuseWhileBusy(bool busy)
{
    if (!busy)
        return false;
    m_logger.log(QStringLiteral("A support file or log upload is still under way; the request is refused."));
    tellStillRunning(m_troubleTicket ? QStringLiteral("the support file") : QStringLiteral("the log upload"));
    return true;
}

// A refused request is never silent: the user would wait for something that
// is not coming.
void MainWindow::tellStillRunning(const QString &what)
{
    QMessageBox::information(this, QStringLiteral("Please Wait"),
                             QStringLiteral("Brightharbour is still busy with %1.  Please try again when it has "
                                            "finished.")
                                 .arg(what));
}

void MainWindow::optionGenerateSupport()
{
    if (!m_configuration || refuseWhileBusy(m_troubleTicket || m_runningLogUpload))
        return;
    m_troubleTicket = std::make_unique<CreateTroubleTicket>(m_configuration.get(), m_parser.get(), &m_logger);
    m_workers.add(m_troubleTicket.get());
    m_pleaseWait = std::make_unique<PleaseWait>();
    m_pleaseWait->show();
    m_logger.log(QStringLiteral("Generating support file."));
    connect(m_troubleTicket.get(), &QThread::finished, this, &MainWindow::troubleTicketDone);
    m_troubleTicket->start(QThread::InheritPriority);
}

void MainWindow::troubleTicketDone()
{
    disconnect(m_troubleTicket.get(), &QThread::finished, this, &MainWindow::troubleTicketDone);
    m_pleaseWait.reset();
    // finished() comes just before the thread's last steps.
    m_troubleTicket->wait();
    if (m_troubleTicket->written())
        QMessageBox::information(this, QStringLiteral("Support File Generated"),
                                 QStringLiteral("A support file called 'Brightharbour_Support.txt' has been generated "
                                                "in your home directory."));
    else
        QMessageBox::warning(this, QStringLiteral("Support File Not Written"),
                             QStringLiteral("The support file 'Brightharbour_Support.txt' could not be written in "
                                            "your home directory."));
    m_troubleTicket.reset();
}

// The desktop's screenshot tool runs on its own; its outcome is not examined.
void MainWindow::optionTakeScreenshot()
{
    m_logger.log(QStringLiteral("Taking screenshot."));
    QProcess::startDetached(QStringLiteral("gnome-panel-screenshot"), QStringList());
}

void MainWindow::optionUploadLog()
{
    if (!m_configuration || refuseWhileBusy(m_troubleTicket != nullptr))
        return;
    LogUploadInformation information;
    if (information.exec() != QDialog::Accepted) {
        m_logger.log(QStringLiteral("Log upload cancelled."));
        return;
    }
    // A log upload still under way is stale (its notice was dismissed): the
    // new one replaces it, and it never reports.
    if (m_runningLogUpload && m_runningLogUpload != m_logUpload) {
        m_logger.log(QStringLiteral("<Warning> There was a stale log upload object found!"));
        delete m_runningLogUpload;
    }
    if (m_logUpload) {
        m_logger.log(QStringLiteral("<Warning> There was a stale log upload object found!"));
        delete m_logUpload;
    }
    m_logUpload = new RemoteUpload(this, nullptr, m_requestDeadlineMs);
    m_runningLogUpload = m_logUpload;
    m_logger.log(QStringLiteral("Attempting to upload the log..."));
    m_pleaseWait = std::make_unique<PleaseWait>();
    m_pleaseWait->show();
    const Configuration::Credentials credentials = m_configuration->getCredentials();
    m_logUpload->uploadLog(&m_logger, credentials.userName, credentials.password,
                           m_parser->getLicensee(), QStringLiteral("key"), m_configuration->m_clientId,
                           m_configuration->m_sessionId, information.getComment(), m_parser->getServerAddress());
    connect(m_logUpload, &RemoteUpload::finished, this, &MainWindow::uploadDone);
}

// The upload that reports is the sender: the machine description may have
// taken m_logUpload's place meanwhile.
void MainWindow::uploadDone()
{
    auto *upload = qobject_cast<RemoteUpload *>(sender());
    if (!upload)
        return;
    m_pleaseWait.reset();
    const int status = upload->getStatusCode();
    disconnect(upload, &RemoteUpload::finished, this, &MainWindow::uploadDone);
    // It is the sender of the signal being handled.
    upload->deleteLater();
    if (m_logUpload == upload)
        m_logUpload = nullptr;
    m_runningLogUpload = nullptr;
    if (status == 200) {
        QMessageBox::information(this, QStringLiteral("Success"),
                                 QStringLiteral("Your log data has been uploaded to the remote server."));
    } else {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Unable to upload your log data to the server.  Got error code : %1")
                                  .arg(status));
    }
}

void MainWindow::connectedDoneClicked()
{
    m_logger.log(QStringLiteral("User clicked 'Done' button on connected widget."));
    close();
}

bool MainWindow::runningAsRoot() const
{
    return getuid() == 0 || geteuid() == 0;
}

// Page 0 goes no further while the question is open (afterStartQuestion):
// nothing is checked, written or sent for a user who may still say No. The
// log tells the answer given; a box ended by the end of the run tells none.
void MainWindow::slotStartupChecks()
{
    m_logger.log(QStringLiteral("Running startup checks..."));
    if (!m_startQuestionPending) {
        m_logger.log(QStringLiteral("User is running as a normal user."));
        return;
    }
    m_logger.log(QStringLiteral("----> User is running as root or effective root."));
    openQuestionBox(this, QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("You appear to be runnning as a root user.  Continuing to run this app as root "
                                   "will likely result in an unusable configuration.  Do you want to continue "
                                   "anyway?"),
                    QMessageBox::Yes | QMessageBox::No, this,
                    [this](QMessageBox::StandardButton answer) { startQuestionAnswered(answer); });
}

// Kept for the form's unused entries; they do nothing.
void MainWindow::optionAdvancedEnableAdvancedLogging() {}
void MainWindow::optionRenewIp() {}
