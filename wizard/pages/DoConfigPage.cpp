/*
 * Takes the chosen network from its registration call through an optional script and a background
 * settings check to the page that follows. Each stage starts the next from its own result: the
 * HTTP reply leads to the script, the script to the worker thread, and the worker's finished
 * signal to a fix panel, a failure panel or another page. The stages share the worker pointer, the
 * page number to go back to and the mark that an announcement is awaited, all used on the page's
 * own thread. Message boxes and the done signal can end with the page deleted, so code after them
 * returns at once or first tests that the page is still there.
 */
#include "wizard/pages/DoConfigPage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "core/config/NetworkItem.h"
#include "core/config/SettingIds.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"
#include "networkmanager/SsidScan.h"
#include "networkmanager/settings/CheckSettings.h"
#include "server/Http.h"
#include "wizard/MainWindowForm.h"
#include "wizard/Panels.h"
#include "wizard/ProcessExit.h"
#include "wizard/pages/NetworkCompletion.h"
#include "wizard/pages/RegistrationVerdict.h"

#include <QDBusConnection>
#include <QMessageBox>
#include <QPointer>

namespace {

// Used both when the check starts and when the worker asks for the configure panel again, so the
// two moments read the same.
const char CheckingText[] = "Checking configuration...";

} // namespace

// The deadline is kept for every registration attempt this page makes, retries included. Nothing
// is started here; the work begins with activate().
DoConfigPage::DoConfigPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                           NetworkManager *networkManager, int requestDeadlineMs)
    : PageBase(PageId::Configuration, ui, logger, config, parser, networkManager)
    , m_requestDeadlineMs(requestDeadlineMs)
{
    connect(m_ui->manualFix_fix_button, &QPushButton::clicked, this, &DoConfigPage::fixButtonClicked);
    connect(m_ui->manualFix_refresh, &QPushButton::clicked, this, &DoConfigPage::retryButtonClicked);

    // The network's own wording wins; an empty option leaves the built-in sentence.
    const QString keyringHint = m_parser->getOptionValue(QStringLiteral("340"));
    m_ui->adminPrompt->setText(keyringHint.isEmpty()
                                   ? QStringLiteral("When prompted to allow access to the keyring, please select "
                                                    "\"Always Allow\".")
                                   : keyringHint);
    // The counter lives in the session state and outlasts the page, so a new page has to restart
    // it from zero.
    m_config->m_ipRetryCount = 0;
}

// The page can be destroyed at almost any stage, even from inside a signal of its own request or
// with its worker still running, so neither is deleted directly here.
DoConfigPage::~DoConfigPage()
{
    disconnect(m_ui->manualFix_fix_button, &QPushButton::clicked, this, &DoConfigPage::fixButtonClicked);
    disconnect(m_ui->manualFix_refresh, &QPushButton::clicked, this, &DoConfigPage::retryButtonClicked);
    // The page may be going down inside downloadDone(), which the request itself has called.
    // deleteLater() lets that call return before the request is destroyed.
    if (m_registrationRequest)
        m_registrationRequest->deleteLater();

    if (m_checkSettings) {
        // A worker that waits for its error to be shown, or that raises one
        // later, would wait for ever: nobody is left to show it.
        CheckSettings *worker = m_checkSettings;
        // The thread object belongs to the thread that created it, so a default connection would
        // queue the answer there. A direct one runs in the thread that raises the error and needs
        // no event loop. It is made before the release below, so that an error raised between the
        // two is answered as well.
        connect(worker, &CheckSettings::errorSignal, worker, [worker] { worker->continueAfterError(); },
                Qt::DirectConnection);
        worker->continueAfterError();
        handOverWorker(worker);
    }
}

// Both indexes are tested before anything looks up the chosen network or profile, since the later
// steps rely on them. Each refusal returns straight after finish(), because the page may be gone
// by then.
void DoConfigPage::activate(bool)
{
    log(QStringLiteral("Active network index is ") + QString::number(m_config->getNetworkIndex()));
    if (m_config->getNetworkIndex() < 0) {
        log(QStringLiteral("There is no network index available.  Going to the bad config page."));
        finish(PageId::BadConfiguration);
        return;
    }
    log(QStringLiteral("Profile index is ") + QString::number(m_config->getProfileIndex()));
    if (m_config->getProfileIndex() < 0) {
        log(QStringLiteral("Profile index isn't available.  Going to the bad config page."));
        finish(PageId::BadConfiguration);
        return;
    }
    // A warning of an earlier network does not belong to this one.
    if (!m_config->getUpdateCredentialsOnly()) {
        // Both values live in the session state, so they would otherwise survive from one network
        // to the next. A credentials-only pass keeps them.
        m_config->m_validationSkipped = false;
        m_config->m_connectedWarning.clear();
    }
    if (refusesTls()) {
        log(QStringLiteral("Attempting to do TLS, but it doesn't work on this OS!"));
        finish(PageId::InternalError);
        return;
    }
    // A network without a registration address goes straight to the script stage, just as one does
    // after an accepted registration.
    if (chosenNetwork().getRegistrationUrl().isEmpty()) {
        runPreConfigurationScript();
        return;
    }
    startRegistration();
}

// "TLS" cannot be written on the releases from 11.1 to below 12.0.
bool DoConfigPage::refusesTls()
{
    // The profile is read only for a release in the affected range. With the method "TLS", release
    // 11.4 is refused and 12.0 passes; 12.0 is exact as a float, so the comparison has no rounding
    // edge. The method is compared with letter case.
    const float release = m_config->getReleaseNumber();
    if (!NmDBus::usesNewerGeneration(release) || static_cast<double>(release) >= 12.0)
        return false;
    const QString eap = chosenProfile().getSetting(SectionId::Connection, SettingId::EapMethod).getAdditionalValue();
    return eap == QLatin1String("TLS");
}

// Registration call

void DoConfigPage::startRegistration()
{
    // Splits the configured address at the question mark and sends the second part as the body of
    // a POST. For example, "reg?user=x&net=y" posts "user=x&net=y" to "reg". Without parameters,
    // or when they come out empty after the variables are filled in, the call is a GET.
    const NetworkItem item = chosenNetwork();
    const QStringList pieces = item.getRegistrationUrl().split(QLatin1Char('?'));
    const QString url = pieces.at(0);
    log(QStringLiteral("URL : ") + url);
    QString parameters;
    if (pieces.size() > 1) {
        // Logged before the variables are replaced, so the line shows the placeholders and not the
        // user's name or password.
        log(QStringLiteral("Params : ") + pieces.at(1));
        // Only the inserted values are percent-encoded, so that a user name or
        // password holding "+ & % =" arrives as typed.
        parameters = MapVariables(m_config, m_parser, m_logger)
                         .map(pieces.at(1), MapVariables::Values::PercentEncoded);
    }

    // A retry arrives here from within the old request's own downloadDone signal, so that request
    // must outlive the current call.
    if (m_registrationRequest)
        m_registrationRequest->deleteLater();
    // A server that never answers in time ends like an unreachable one.
    m_registrationRequest = new Http(m_logger, m_requestDeadlineMs);
    connect(m_registrationRequest, &Http::downloadDone, this, &DoConfigPage::downloadDone);
    log(QStringLiteral("Starting HTTP session with upw."));
    if (!parameters.isEmpty()) {
        m_registrationRequest->postWithCookiesAndCredentials(url, parameters, m_config->getUserName(),
                                                             m_config->getPassword(), item.getRegistrationCookie());
    } else {
        m_registrationRequest->getWithCookiesAndCredentials(url, item.getRegistrationCookie(),
                                                            m_config->getUserName(), m_config->getPassword());
    }
}

// Judges the reply by the network's registration behaviour and the status code. A network error is
// logged first but is not itself passed to the verdict.
void DoConfigPage::downloadDone()
{
    // One request counts once. A failure can open a message box, whose event loop would otherwise
    // let a further signal of this request start a second evaluation.
    disconnect(m_registrationRequest, &Http::downloadDone, this, &DoConfigPage::downloadDone);
    log(QStringLiteral("(doConfigPage) HTTP callback called."));
    logRegistrationError();

    if (RegistrationVerdict::isRegistered(chosenNetwork().getRegistrationBehavior(),
                                          m_registrationRequest->getStatusCode())) {
        runPreConfigurationScript();
        return;
    }
    registrationFailed();
}

void DoConfigPage::logRegistrationError()
{
    if (m_registrationRequest->hasNetworkError())
        m_registrationRequest->logNetworkError(Http::networkErrorText(m_registrationRequest->getNetworkError()));
}

// A profile that asks for credentials beforehand sends the user back to that page, with the reason
// left in m_errText. Any other profile has no such page to return to, so the user chooses here
// between another attempt and ending the wizard.
void DoConfigPage::registrationFailed()
{
    const int status = m_registrationRequest->getStatusCode();
    log(QStringLiteral("HTTP attempt returned result code ") + QString::number(status));
    m_errText = RegistrationVerdict::handOverText(status, m_registrationRequest->getReasonPhrase(),
                                                  m_parser->getOptionValue(QStringLiteral("416")));

    if (chosenProfile().getShowPreCreds() != 0) {
        finish(PageId::Credentials);
        return;
    }

    // The box runs its own event loop, in which the page can be deleted. The guard becomes null
    // then, and no member may be touched.
    QPointer<DoConfigPage> alive(this);
    const QMessageBox::StandardButton answer = QMessageBox::critical(
        mainWindow(), QStringLiteral("Registration Error"),
        QStringLiteral("Unable to communicate with the registration server."),
        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel);
    if (!alive)
        return;
    if (answer == QMessageBox::Retry) {
        log(QStringLiteral("User clicked 'Retry' on the registration error."));
        // A retry builds a new request from the start and comes back here if it fails too, so the
        // user may repeat it as often as wanted.
        startRegistration();
        return;
    }
    log(QStringLiteral("User clicked 'Cancel' on the registration error."));
    endProcess(0);
}

// Pre-configuration script

void DoConfigPage::runPreConfigurationScript()
{
    const QString script = chosenProfile().getPreTransitionScript();
    if (script.isEmpty()) {
        startCheck();
        return;
    }
    m_ui->configureWorkingText->setText(QStringLiteral("Executing pre configuration script..."));
    // The check is handed over as the continuation, so that it does not run beside the script
    // whose effects it may depend on.
    runScript(script, [this] { startCheck(); });
}

// Settings check

void DoConfigPage::startCheck()
{
    // After a fix panel the previous, finished worker is still held. It has to go before the
    // pointer is overwritten.
    releaseCheckSettings();
    // The page is never shown; its native window only lends its id to the
    // authorisation dialog.
    m_checkSettings = new CheckSettings(m_logger, m_parser, m_config, static_cast<int>(winId()));
    // These signals are raised in the worker's thread and reach the page queued, in the order they
    // were raised. A changePage() request is therefore stored before settingCheckDone() looks for
    // it.
    connect(m_checkSettings, &QThread::finished, this, &DoConfigPage::settingCheckDone);
    connect(m_checkSettings, &CheckSettings::errorSignal, this, &DoConfigPage::settingError);
    connect(m_checkSettings, &CheckSettings::showCheckingSignal, this, &DoConfigPage::showChecking);
    connect(m_checkSettings, &CheckSettings::changePage, this, &DoConfigPage::changePage);
    watchNewConnections();

    log(QStringLiteral("Starting settings check."));
    // The watch and this mark are both set before the worker starts; otherwise a quick
    // announcement could be missed or taken for a foreign one, and the worker would go on waiting.
    // A credentials-only pass creates no connection and so expects none.
    m_awaitingNewConnection = !m_config->getUpdateCredentialsOnly();
    startWorker(m_checkSettings, QThread::InheritPriority);
    m_ui->configureWorkingText->setText(QString::fromLatin1(CheckingText));
}

// One watch at a time, so that one announcement reaches the page once. On
// the older generation the worker writes the connection through the desktop's
// user connections, which the user settings service announces; the newer
// generation has no such service, and the worker knows the path itself.
void DoConfigPage::watchNewConnections()
{
    // Null on the first check, which delete accepts. On a repeated check the old watch goes first,
    // and the last one is destroyed with the page as its child.
    delete m_settingsWatch;
    m_settingsWatch = new OrgFreedesktopNetworkManagerSettingsInterface(
        NmDBus::UserSettingsService, NmDBus::SettingsPath08, QDBusConnection::systemBus(), this);
    connect(m_settingsWatch, &OrgFreedesktopNetworkManagerSettingsInterface::NewConnection, this,
            &DoConfigPage::newConnection);
}

void DoConfigPage::releaseCheckSettings()
{
    if (!m_checkSettings)
        return;
    // finished() comes just before the thread's last steps.
    m_checkSettings->wait();
    delete m_checkSettings;
    m_checkSettings = nullptr;
}

// The worker stands still until continueAfterError() is called, so the user reads one error before
// the check goes on.
void DoConfigPage::settingError(const QString &header, const QString &errorTxt)
{
    QPointer<DoConfigPage> alive(this);
    QMessageBox::critical(mainWindow(), header, errorTxt, QMessageBox::Ok);
    // A page deleted while the box was open has handed its worker over,
    // released from the wait.
    if (alive && m_checkSettings)
        m_checkSettings->continueAfterError();
}

void DoConfigPage::showChecking()
{
    m_ui->processStack->setCurrentIndex(Panel::Configure);
    m_ui->configureWorkingText->setText(QString::fromLatin1(CheckingText));
}

// Only the announcement the worker waits for names the new connection; any
// later one (another program saving a connection) leaves the path alone.
void DoConfigPage::newConnection(const QDBusObjectPath &connection)
{
    if (!m_checkSettings || !m_awaitingNewConnection) {
        log(QStringLiteral("Another connection was announced; the path is kept : ") + connection.path());
        return;
    }
    // The path is stored before the worker is told, so that it finds the path when it wakes. If
    // connection 7 is announced and then 8, the mark is already cleared for 8 and the path stays
    // at 7.
    m_config->setNewConnectionPath(connection.path());
    log(QStringLiteral("New connection can be found at object : ") + connection.path());
    m_awaitingNewConnection = false;
    m_checkSettings->newConnectionAnnounced();
}

// Only notes the wish, because the worker is still running. settingCheckDone() turns the page once
// the thread has finished.
void DoConfigPage::changePage(int newpage, const QString &errtext)
{
    log(QStringLiteral("Setting page back to : ") + QString::number(newpage));
    m_goBackToPage = newpage;
    m_errText = errtext;
}

// Results

void DoConfigPage::settingCheckDone()
{
    log(QStringLiteral("Settings checks are complete."));
    disconnect(m_checkSettings, nullptr, this, nullptr);
    // From here an announcement can only come from elsewhere and must not change the stored path.
    m_awaitingNewConnection = false;
    // A credentials-only pass is over; the next pass writes the whole connection.
    m_config->setUpdateCredentialsOnly(false);

    // -1 means that the worker asked for no page.
    if (m_goBackToPage != -1) {
        log(QStringLiteral("goBackToPage = ") + QString::number(m_goBackToPage));
        // Released before finish(), so that the destructor finds no worker and hands none over.
        releaseCheckSettings();
        finish(m_goBackToPage);
        return;
    }
    if (m_checkSettings->m_criticalError) {
        log(QStringLiteral("Got a critical error."));
        releaseCheckSettings();
        showFailurePanel();
        return;
    }
    if (!m_checkSettings->getProblems().isEmpty()) {
        // The worker is kept: the fix panel asks it.
        log(QStringLiteral("Need to manually fix settings."));
        showFixPanel();
        return;
    }
    releaseCheckSettings();
    log(QStringLiteral("Done getting info, moving on to migration step."));
    migrateOrComplete();
}

// Decides between joining the network now and only leaving it configured. Behaviour 1 always
// migrates. Behaviour 2 migrates if the network's SSID is visible on the chosen device, and
// otherwise ends like 0. An unknown value such as 7 is logged and also treated like 0.
void DoConfigPage::migrateOrComplete()
{
    const int behaviour = chosenNetwork().getMigrationBehavior();
    switch (behaviour) {
    case 1:
        m_config->m_migrate = 1;
        startMigration();
        return;
    case 2:
        if (SsidScan(m_logger).isVisible(m_config->getDevicePath(), m_config->getSsid())) {
            log(QStringLiteral("Will configure and migrate..."));
            m_config->m_migrate = 1;
            startMigration();
            return;
        }
        log(QStringLiteral("Will configure only..."));
        break;
    case 0:
        break;
    default:
        log(QStringLiteral("Unknown migration behavior %1; configuring only.").arg(behaviour));
        break;
    }
    // Written in this branch too, since a 1 from an earlier network would otherwise remain in the
    // session state.
    m_config->m_migrate = 0;
    applyCompletion();
}

// Reads the problems from the kept worker, so it must run before that worker is released.
void DoConfigPage::showFixPanel()
{
    const QList<SettingProblem> problems = m_checkSettings->getProblems();
    const bool fixable = m_checkSettings->hasFixableSettings();
    m_ui->manualFix_fix_button->setEnabled(fixable);
    m_ui->fixText->setText(
        fixable ? QStringLiteral("Your computer does not have the correct settings for this network.  You may allow "
                                 "the wizard to resolve the issues automatically by clicking 'Fix'.  If you fix "
                                 "settings manually, click 'Refresh' to continue.")
                : QStringLiteral("Your computer does not have the correct settings for this network.  You will need "
                                 "to manually fix these settings.  Once you fix the settings manually, click "
                                 "'Refresh' to continue."));
    m_ui->processStack->setCurrentIndex(Panel::FixConfig);

    QTableWidget *table = m_ui->toFixTable;
    // The table may still hold the rows of an earlier check. Going from five problems to two, this
    // drops three rows, and clearContents() empties the remaining two before they are filled
    // again.
    table->setRowCount(problems.size());
    table->clearContents();
    table->setColumnWidth(0, 30);
    table->setWordWrap(true);
    const QIcon required(QStringLiteral(":/images/images/fix_required.gif"));
    const QIcon optional(QStringLiteral(":/images/images/fix_optional.gif"));
    for (int row = 0; row < problems.size(); ++row) {
        // The table takes ownership of the items and deletes them when they are cleared or
        // replaced.
        table->setItem(row, 0, new QTableWidgetItem(problems[row].m_isRequired ? required : optional, QString()));
        table->setItem(row, 1, new QTableWidgetItem(problems[row].m_incorrectText));
    }
    // The column comes first: with word wrap on, the row heights depend on its width.
    table->resizeColumnToContents(1);
    table->resizeRowsToContents();
}

// Retry and the link to change the credentials are hidden, so the panel only reports. The keyring
// sentence is added when the session state marks the keyring as not valid.
void DoConfigPage::showFailurePanel()
{
    m_ui->processStack->setCurrentIndex(Panel::AttemptFailed);
    m_ui->change_upw_link->hide();
    m_ui->failed_retry_button->hide();
    QString text = QStringLiteral("Brightharbour was unable to configure Network Manager with the required network "
                                  "settings.\n\nPlease verify that Network Manager is running correctly.\n");
    if (!m_config->getKeyringValid())
        text += QStringLiteral("\nError : The keyring is unavailable.  Please reboot your machine and run the wizard "
                               "again.");
    m_ui->failure_label->setText(text);
}

// The automatic fix is not offered (Fix stays disabled): the button shows the
// configure panel and waits for a fix pass that never reports.
void DoConfigPage::fixButtonClicked()
{
    log(QStringLiteral("User clicked 'Fix'."));
    m_ui->processStack->setCurrentIndex(Panel::Configure);
    m_ui->configureWorkingText->setText(QStringLiteral("Attempting to fix your configuration..."));
}

void DoConfigPage::slotDoneFixing()
{
    retryButtonClicked();
}

// Repeats only the settings check, with a new worker; the registration call and the script are not
// run again.
void DoConfigPage::retryButtonClicked()
{
    log(QStringLiteral("User clicked 'Refresh'."));
    m_ui->processStack->setCurrentIndex(Panel::Configure);
    startCheck();
}

void DoConfigPage::startMigration()
{
    // These labels belong to the shared form, and applyCompletion() may have hidden them for an
    // earlier network, so they are shown explicitly.
    m_ui->connected_state->setVisible(true);
    m_ui->ip_addr_state->setVisible(true);
    m_ui->revert_label->setVisible(true);
    log(QStringLiteral("Configuration wants us to migrate..."));
    finish(PageId::Authentication);
}

// Ends the path that does not migrate: sets the labels for a network that is configured but not
// joined, opens the network's endpoint and lets the completion behaviour choose the next page.
void DoConfigPage::applyCompletion()
{
    m_ui->revert_label->setVisible(true);
    m_ui->ip_addr_state->hide();
    m_ui->connected_state->hide();
    const NetworkItem item = chosenNetwork();
    const int behaviour = item.getCompletionBehavior();
    log(QStringLiteral("Configuration wants us NOT to migrate.."));
    log(QStringLiteral("Completion behavior = ") + QString::number(behaviour));
    NetworkCompletion::openEndpoint(m_logger, item);
    // The revert label stays only for behaviours from ShowConnected to NextNetworkOtherInterface,
    // both ends included.
    if (behaviour < NetworkCompletion::ShowConnected || behaviour > NetworkCompletion::NextNetworkOtherInterface)
        m_ui->revert_label->hide();
    finish(NetworkCompletion::nextPage(behaviour, m_parser, m_config, m_logger));
}

// The last step of every path that leaves the page: the main window deletes
// the page while it handles done().
void DoConfigPage::finish(int nextPage)
{
    // Set before the signal, because a handler runs inside the emit and the page may no longer
    // exist when it returns. Callers must not touch members afterwards.
    m_nextPage = nextPage;
    emit done();
}
