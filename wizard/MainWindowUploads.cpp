// The main window's reports to the enrollment server: status messages at the
// wizard's milestones and, once per run, the description of the machine; each
// only when the chosen network's upload flags ask for it.
#include "wizard/MainWindow.h"

#include "core/HardwareConfig.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/XMLConfigParser.h"
#include "server/RemoteUpload.h"
#include "wizard/ProcessExit.h"

#include <QEventLoop>
#include <QTimer>

int MainWindow::chosenUploadFlags() const
{
    return m_parser->getNetworkItem(m_configuration->getNetworkIndex()).getEnableRemoteUpload();
}

void MainWindow::sendStatus(int status)
{
    if (!(chosenUploadFlags() & NetworkItem::UploadStatusMessages))
        return;
    if (m_statusUpload) {
        m_logger.log(QStringLiteral("<Warning>  There was an old status upload thread alive!"));
        delete m_statusUpload;
    }
    m_statusUpload = new RemoteUpload(nullptr, nullptr, m_requestDeadlineMs);
    const QString server = m_parser->getServerAddress();
    m_logger.log(QStringLiteral("Sending status message to ") + server);
    connect(m_statusUpload, &RemoteUpload::finished, this, &MainWindow::logUploadStatus);
    const Configuration::Credentials credentials = m_configuration->getCredentials();
    m_statusUpload->sendStatus(credentials.userName, credentials.password,
                               QStringLiteral("sid"), QStringLiteral("key"), m_configuration->m_clientId,
                               m_configuration->m_sessionId, status, server);
}

// The upload is the sender of the signal being handled, so it is deleted from
// the event loop.
void MainWindow::logUploadStatus()
{
    if (!m_statusUpload)
        return;
    m_logger.log(QStringLiteral("Status upload result : ") + QString::number(m_statusUpload->getStatusCode()));
    disconnect(m_statusUpload, &RemoteUpload::finished, this, &MainWindow::logUploadStatus);
    m_statusUpload->deleteLater();
    m_statusUpload = nullptr;
}

void MainWindow::sendInitialData()
{
    if (m_initialDataSent)
        return;
    const int flags = chosenUploadFlags();
    m_logger.log(QStringLiteral("Upload value : ") + QString::number(flags));
    if (!(flags & NetworkItem::UploadInitialData))
        return;
    m_logUpload = new RemoteUpload(this, &m_logger, m_requestDeadlineMs);
    m_logger.log(QStringLiteral("Uploading initial data..."));
    const Configuration::Credentials credentials = m_configuration->getCredentials();
    m_logUpload->sendInitialData(credentials.userName, credentials.password,
                                 m_parser->getLicensee(), QStringLiteral("key"), m_hardwareConfig->getClientId(),
                                 m_hardwareConfig->getSessionId(), true, m_configuration.get(),
                                 m_hardwareConfig.get(), m_parser->getServerAddress());
    m_initialDataSent = true;
}

void MainWindow::endRun(QWidget *window, int status)
{
    if (auto *mainWindow = qobject_cast<MainWindow *>(window))
        mainWindow->waitForStatusUpload();
    endProcess(status);
}

// The status upload of the connected page has only just started when the run
// ends there; without this wait the exit would drop it.
void MainWindow::waitForStatusUpload()
{
    if (!m_statusUpload)
        return;
    m_logger.log(QStringLiteral("Waiting for the status upload to finish."));
    QEventLoop loop;
    bool finished = false;
    connect(m_statusUpload, &RemoteUpload::finished, &loop, [&loop, &finished] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(StatusUploadWaitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_logger.log(finished ? QStringLiteral("The status upload finished.")
                          : QStringLiteral("The status upload did not finish within %1 ms; the run ends without it.")
                                .arg(StatusUploadWaitMs));
}
