#include "wizard/pages/ConfigurationLoadPage.h"

#include "core/config/Configuration.h"
#include "core/config/ThreadLoadConfig.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "wizard/ProcessExit.h"
#include "wizard/QuestionBox.h"
#include "wizard/pages/PresetCredentials.h"

#include <QMessageBox>

ConfigurationLoadPage::ConfigurationLoadPage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                             XMLConfigParser *parser, NetworkManager *networkManager)
    : PageBase(PageId::ConfigurationLoad, ui, logger, config, parser, networkManager),
      m_loadThread(new ThreadLoadConfig(parser, config, logger))
{
    connect(m_loadThread, &QThread::finished, this, &ConfigurationLoadPage::threadParseDone);
}

// The page may go while the worker still runs (Start Over, closing the window
// during the load): deleting a running thread would abort.
ConfigurationLoadPage::~ConfigurationLoadPage()
{
    handOverWorker(m_loadThread);
}

void ConfigurationLoadPage::activate(bool)
{
    log(QStringLiteral("Starting configuration parse thread."));
    startWorker(m_loadThread, QThread::LowPriority);
}

// The result, and any box about the configuration, waits for the answer to
// the start-up question: one box at a time, and nothing done before it.
void ConfigurationLoadPage::threadParseDone()
{
    log(QStringLiteral("Config parser terminated."));
    afterStartQuestion([this] { showResult(); });
}

// The administrator fixes a missing file, an unreadable one and a broken one
// in different ways: say which, and where.
QString ConfigurationLoadPage::parseFailureText() const
{
    const QString folder = m_loadThread->getConfigFolder();
    QString problem;
    if (!m_loadThread->getConfigFileFound())
        problem = QStringLiteral("The file network_config.xml was not found in %1.").arg(folder);
    else if (!m_loadThread->getConfigFileRead())
        problem = QStringLiteral("The file network_config.xml in %1 could not be read.").arg(folder);
    else
        problem = QStringLiteral("The file network_config.xml is not valid (line %1, column %2).")
                      .arg(m_loadThread->getErrorLine())
                      .arg(m_loadThread->getErrorColumn());
    return QStringLiteral("Parsing of the configuration file has failed.  %1  Cannot continue.").arg(problem);
}

// A box about the configuration is answered from the event loop (see
// openQuestionBox); the page moves on from the answer.
void ConfigurationLoadPage::showResult()
{
    const int error = m_loadThread->getErrorCode();
    if (error != ThreadLoadConfig::NoError) {
        log(QStringLiteral("Failed to parse configuration."));
        if (error == ThreadLoadConfig::UnreadableFile) {
            openQuestionBox(mainWindow(), QMessageBox::Critical, QStringLiteral("Configuration Parse Failed"),
                            parseFailureText(), QMessageBox::Ok, this, [this](QMessageBox::StandardButton) {
                                setExitStatus(ExitStatus::UnusableConfiguration);
                                finish(PageId::CloseWizard);
                            });
            return;
        }
        finish(error == ThreadLoadConfig::NoApplicableNetwork ? PageId::BadConfiguration : PageId::CloseWizard);
        return;
    }

    if (m_loadThread->getChecksumOk()) {
        finish(nextPageOfConfiguration());
        return;
    }
    openQuestionBox(mainWindow(), QMessageBox::Warning, QStringLiteral("Configuration Problem"),
                    QStringLiteral("The configuration file has been modified since it was first created.  "
                                   "Would you like to continue anyway?"),
                    QMessageBox::Yes | QMessageBox::No, this, [this](QMessageBox::StandardButton answer) {
                        if (answer != QMessageBox::Yes)
                            endProcess(ExitStatus::DeclinedConfiguration);
                        finish(nextPageOfConfiguration());
                    });
}

int ConfigurationLoadPage::nextPageOfConfiguration()
{
    const int next = m_loadThread->getNextPage();
    // A network the worker selected on its own gets its preset credentials as
    // if the user had picked it from the list.
    if (next != PageId::NetworkList && m_config->getNetworkIndex() >= 0)
        PresetCredentials::copyFromNetwork(chosenNetwork(), m_config, m_logger);
    return next;
}

void ConfigurationLoadPage::finish(int nextPage)
{
    m_nextPage = nextPage;
    emit done();
}
