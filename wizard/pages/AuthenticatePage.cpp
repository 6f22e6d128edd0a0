#include "wizard/pages/AuthenticatePage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "core/config/NetworkItem.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ActivationRequest.h"
#include "networkmanager/DesiredNetworkLookup.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"
#include "networkmanager/SupplicantRefusalWatch.h"
#include "server/Http.h"
#include "server/RemoteUpload.h"
#include "wizard/MainWindowForm.h"
#include "wizard/ProcessExit.h"
#include "wizard/pages/AdminText.h"
#include "wizard/pages/NetworkCompletion.h"
#include "wizard/pages/StepTabs.h"
#include "wizard/pages/ValidationVerdict.h"

#include <QDBusConnection>
#include <QMessageBox>

namespace {

// The enrollment server's status for a failed validation.
constexpr int ValidationFailedStatus = 99100;

constexpr int DefaultAssociationMs = 45000;
constexpr int DefaultAddressMs = 30000;
constexpr int PollMs = 1000;
// A wired 802.1X authenticator answers no new attempt for about 3 s after it
// refused the credentials, whichever road the attempt comes by; one sent
// meanwhile is never tried and waits for NetworkManager's own time-out.
// Measured on the test sandbox (README-real-nm.md); the rest is margin.
constexpr int CredentialsHoldMs = 5000;

const char InactiveFrameStyle[] =
    "background : rgb(113,122,140); color:white; border-top-left-radius : 6px; border-bottom-left-radius : 6px; "
    "border-width : 1px; border-style : solid; border-color : white;";
const char CurrentFrameStyle[] =
    "background : white; border-top-left-radius : 6px; border-bottom-left-radius : 6px; border-style : solid; "
    "border-width : 1px; border-color : gray; border-right-style : none";

} // namespace

AuthenticatePage::AuthenticatePage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                   XMLConfigParser *parser, NetworkManager *networkManager, int requestDeadlineMs)
    : PageBase(PageId::Authentication, ui, logger, config, parser, networkManager)
    , m_stages(NmDBus::usesNewerGeneration(config->getReleaseNumber()), config->getUsesDot1x(),
               config->getInterfaceType() == QLatin1String("1"))
    , m_requestDeadlineMs(requestDeadlineMs)
{
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &AuthenticatePage::timerTimedOut);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &AuthenticatePage::holdOver);
    m_activation = new ActivationRequest(m_logger, this);
    // Queued: the report may end with the page's deletion, which must not
    // happen inside the request's own D-Bus answer.
    connect(m_activation, &ActivationRequest::lookedUp, this, &AuthenticatePage::reportMissingAddress,
            Qt::QueuedConnection);
    connect(m_activation, &ActivationRequest::finished, this, &AuthenticatePage::activationSettled);
    connect(new SupplicantRefusalWatch(m_config->getDevicePath(), this), &SupplicantRefusalWatch::refused, this,
            &AuthenticatePage::supplicantRefused);
    m_upload = new RemoteUpload(this, nullptr, m_requestDeadlineMs);
    m_desiredLookup = new DesiredNetworkLookup(m_logger, this);
    // Queued for the same reason.
    connect(m_desiredLookup, &DesiredNetworkLookup::answered, this, &AuthenticatePage::desiredNetworkAnswered,
            Qt::QueuedConnection);

    if (m_networkManager) {
        m_networkManager->watchDevice(m_config->getDevicePath());
        connect(m_networkManager, &NetworkManager::deviceStateChange, this, &AuthenticatePage::stateChanged);
    }
    connect(m_ui->retrylabel, &QLabel::linkActivated, this, &AuthenticatePage::retryClicked);
    connect(m_ui->failed_retry_button, &QPushButton::clicked, this, &AuthenticatePage::retryClicked);
    connect(m_ui->change_creds, &QLabel::linkActivated, this, &AuthenticatePage::changeCredentialsClicked);
    connect(m_ui->change_upw_link, &QLabel::linkActivated, this, &AuthenticatePage::changeCredentialsClicked);
    connect(m_ui->skip_button, &QPushButton::clicked, this, &AuthenticatePage::skipValidationClicked);
    connect(m_ui->validate_retry_button, &QPushButton::clicked, this, &AuthenticatePage::retryValidationClicked);

    const bool offerCredentials = offersCredentialChange();
    m_ui->change_creds->setVisible(offerCredentials);
    m_ui->change_upw_link->setVisible(offerCredentials);

    m_ui->authentication_status->clear();
    m_active = true;
}

AuthenticatePage::~AuthenticatePage()
{
    disconnect(m_ui->retrylabel, nullptr, this, nullptr);
    disconnect(m_ui->failed_retry_button, nullptr, this, nullptr);
    disconnect(m_ui->change_creds, nullptr, this, nullptr);
    disconnect(m_ui->change_upw_link, nullptr, this, nullptr);
    disconnect(m_ui->skip_button, nullptr, this, nullptr);
    disconnect(m_ui->validate_retry_button, nullptr, this, nullptr);
    cancelTimeout();
    m_holdTimer.stop();
    m_activation->stop();
    if (m_networkManager) {
        m_networkManager->stopWatchingDevice();
        disconnect(m_networkManager, &NetworkManager::deviceStateChange, this, &AuthenticatePage::stateChanged);
    }
    releaseUpload();
    if (m_validationRequest)
        m_validationRequest->deleteLater();
}

void AuthenticatePage::activate(bool)
{
    m_timeoutConfigured =
        ActivationStages::readTimeoutOption(m_parser->getOptionValue(QStringLiteral("334")), &m_timeoutSeconds);
    issueConnect();
    // The older generation's request is never answered.
    if (!NmDBus::usesNewerGeneration(m_config->getReleaseNumber()))
        startStageTimeout(0);
}

int AuthenticatePage::firstStageMs() const
{
    return m_timeoutConfigured ? static_cast<int>(m_timeoutSeconds * 1.5 * 1000) : DefaultAssociationMs;
}

// The first stage's time-out runs from the activation request, with
// answerBudgetMs more for NetworkManager to answer it; the answer itself
// starts the stage (activationSettled), so refused requests do not eat into
// it, while one never answered holds the page no longer than the budget. A
// repeated activation arms none.
void AuthenticatePage::startStageTimeout(int answerBudgetMs)
{
    if (m_stageTimeoutStarted)
        return;
    m_stageTimeoutStarted = true;
    m_awaitingAnswer = answerBudgetMs > 0;
    armTimeout(firstStageMs() + answerBudgetMs);
}

void AuthenticatePage::activationSettled(bool accepted)
{
    m_requestAccepted = m_requestAccepted || accepted;
    if (!m_awaitingAnswer)
        return;
    m_awaitingAnswer = false;
    if (m_active && m_timeoutPending && m_timeoutTimer.remainingTime() > firstStageMs())
        armTimeout(firstStageMs());
}

// Activation

void AuthenticatePage::issueConnect()
{
    if (!NmDBus::usesNewerGeneration(m_config->getReleaseNumber())) {
        log(QStringLiteral("Issuing connect request..  Connect path : ") + m_config->getNewConnectionPath());
        // Sent without waiting: the device's states tell how it goes.
        NMManager manager(NmDBus::NmService, NmDBus::NmPath, QDBusConnection::systemBus());
        manager.ActivateConnection(NmDBus::UserSettingsService, QDBusObjectPath(m_config->getNewConnectionPath()),
                                   QDBusObjectPath(m_config->getDevicePath()), QDBusObjectPath(QStringLiteral("/")));
        showStage();
        return;
    }
    if (m_config->getNewConnectionPath().isEmpty()) {
        log(QStringLiteral("No valid connection object!  Attempt will fail."));
        m_ui->failure_label->setText(QStringLiteral("Failed to create the configuration for this network."));
        m_ui->change_upw_link->hide();
        m_ui->failed_retry_button->hide();
        m_ui->processStack->setCurrentIndex(Panel::AttemptFailed);
        return;
    }
    // After a refusal the next attempt, whichever road led here, is made once
    // the network takes one again; until then no stage has begun, and a road
    // that leaves meanwhile hands on what is left.
    m_credentialsHold = m_config->m_credentialsHold;
    m_config->m_credentialsHold = QDeadlineTimer(0);
    const qint64 holdMs = m_credentialsHold.remainingTime();
    if (holdMs > 0) {
        log(QStringLiteral("Waiting %1 ms for the network to accept a new attempt after the refused credentials.")
                .arg(holdMs));
        m_ui->authentication_status->setText(QStringLiteral("Waiting for the network to accept a new attempt…"));
        m_holdTimer.start(static_cast<int>(holdMs));
        return;
    }
    sendActivation();
}

void AuthenticatePage::holdOver()
{
    if (m_active)
        sendActivation();
}

void AuthenticatePage::sendActivation()
{
    m_activation->start(m_config);
    startStageTimeout(ActivationRequest::CallTimeoutMs);
    showStage();
}

// The stage shows at once; a request that keeps being refused ends as if
// it had been accepted, and the stage time-out decides.
void AuthenticatePage::showStage()
{
    if (m_config->getInterfaceType() == QLatin1String("1")) {
        m_phase = Authenticating;
        m_ui->authentication_status->setText(QStringLiteral("Attempting the 802.1X authentication..."));
    } else {
        m_ui->authentication_status->setText(QStringLiteral("Attempting to associate.."));
        m_phase = Associating;
    }
}

// The look-up asks NetworkManager several questions in a row; the page goes
// on with the answer (desiredNetworkAnswered) and the window stays drawn
// meanwhile.
void AuthenticatePage::testDesiredNetwork(DesiredNetworkFollowUp followUp)
{
    m_desiredFollowUp = followUp;
    m_desiredPending = true;
    m_desiredLookup->start(m_config, m_parser);
}

void AuthenticatePage::desiredNetworkAnswered(bool desired)
{
    m_desiredPending = false;
    // An attempt given up meanwhile (time-out, failure, address found) is over.
    if (!m_active) {
        m_deferredStates.clear();
        return;
    }
    if (!desired) {
        log(QStringLiteral("Desired network name doesn't match the connected network name.  Need to go back and "
                           "try again."));
        issueConnect();
    } else if (m_desiredFollowUp == DesiredNetworkFollowUp::Connected) {
        log(QStringLiteral("Connected!"));
        // May leave the page (address found), which deletes it.
        if (!m_deferredStates.isEmpty())
            QMetaObject::invokeMethod(this, &AuthenticatePage::replayDeferredStates, Qt::QueuedConnection);
        checkIpState();
        return;
    } else {
        log(QStringLiteral("Moving to need_ipaddr"));
        showValidateStep();
        m_ui->connectivity_status_label->setText(QStringLiteral("Trying to get an IP address!"));
        enterAddressStage();
    }
    replayDeferredStates();
}

// In the order they came; a change that starts another test defers the rest
// again.
void AuthenticatePage::replayDeferredStates()
{
    const QList<DeviceStateChange> changes = m_deferredStates;
    m_deferredStates.clear();
    for (const DeviceStateChange &change : changes)
        stateChanged(change.newState, change.oldState, change.reason);
}

void AuthenticatePage::stateChanged(uint newState, uint oldState, uint reason)
{
    if (!m_active)
        return;
    // A state change is judged in the phase the pending test leads to.
    if (m_desiredPending) {
        m_deferredStates.append({newState, oldState, reason});
        return;
    }
    if (newState == NmDBus::Older::DeviceUnmanaged) {
        QMessageBox::critical(mainWindow(), QStringLiteral("Interface Error"),
                              QStringLiteral("Network Manager indicated that the interface we are trying to "
                                             "configure is no longer available.  Please correct this and re-run "
                                             "the program."),
                              QMessageBox::Ok);
        endProcess(ExitStatus::InterfaceGone);
    }
    log(QStringLiteral("State changed to : ") + NmDBus::deviceStateName(newState) + QStringLiteral("  (")
        + QString::number(newState) + QStringLiteral(")"));
    if (m_phase < Associating || m_phase > WaitingForAddress) {
        log(QStringLiteral("Unknown current state!"));
        return;
    }

    switch (m_stages.next(m_phase, newState, reason)) {
    case ActivationStages::Step::Stay:
        break;
    case ActivationStages::Step::Associated:
        log(QStringLiteral("Moving to need_authenticate."));
        m_ui->authentication_status->setText(QStringLiteral("Associated.  Attempting to authenticate."));
        m_phase = Authenticating;
        break;
    case ActivationStages::Step::AddressStage:
        moveToAddressStage();
        break;
    case ActivationStages::Step::Connected:
        testDesiredNetwork(DesiredNetworkFollowUp::Connected);
        break;
    case ActivationStages::Step::AssociationFailed:
        log(QStringLiteral("NetworkManager failed the activation.  Reason : ") + QString::number(reason));
        endAttempt();
        associationFailed();
        break;
    case ActivationStages::Step::AuthenticationFailed:
        log(QStringLiteral("NetworkManager failed the activation.  Reason : ") + QString::number(reason));
        endAttempt();
        if (NmDBus::Newer::isCredentialsReason(reason))
            noteRefusal();
        authenticationFailed();
        break;
    case ActivationStages::Step::AddressFailed:
        log(QStringLiteral("NetworkManager failed the activation.  Reason : ") + QString::number(reason));
        endAttempt();
        addressStageFailed();
        break;
    }
}

// Straight from association only the panel changes; after authentication
// the live connection must be the wanted one, and the step display follows.
void AuthenticatePage::moveToAddressStage()
{
    if (m_phase == Associating) {
        log(QStringLiteral("Moving to need_ipaddr"));
        m_ui->processStack->setCurrentIndex(Panel::Validate);
        enterAddressStage();
        return;
    }
    testDesiredNetwork(DesiredNetworkFollowUp::AddressStage);
}

void AuthenticatePage::enterAddressStage()
{
    m_phase = WaitingForAddress;
    m_stageTimeoutStarted = true;
    m_awaitingAnswer = false;
    cancelTimeout();
    armTimeout(m_timeoutConfigured ? m_timeoutSeconds * 1000 : DefaultAddressMs);
}

void AuthenticatePage::armTimeout(int milliseconds)
{
    m_timeoutTimer.start(milliseconds);
    m_timeoutPending = true;
}

void AuthenticatePage::cancelTimeout()
{
    m_timeoutTimer.stop();
    m_timeoutPending = false;
}

// Also the target of the address poll, which the page stops by going
// inactive (address found, time-out acted on) or by being deleted.
void AuthenticatePage::checkIpState()
{
    if (!m_active)
        return;
    NetworkManager networkManager(m_logger);
    if (!networkManager.getIp4AddressString(m_config->getDevicePath()).isEmpty()) {
        log(QStringLiteral("Have IP, moving on."));
        addressObtained();
        return;
    }
    log(QStringLiteral("We don't have an IP address yet..."));
    if (!m_timeoutPending)
        return;
    log(QStringLiteral("Setting timer to check again in 1 second."));
    if (m_pollArmed)
        return;
    m_pollArmed = true;
    QTimer::singleShot(PollMs, this, [this] {
        m_pollArmed = false;
        checkIpState();
    });
}

// The page stops following the activation: no time-out, state change or
// further activation request acts any more.
void AuthenticatePage::endAttempt()
{
    cancelTimeout();
    m_activation->stop();
    m_active = false;
}

void AuthenticatePage::timerTimedOut()
{
    if (!m_active)
        return;
    cancelTimeout();
    log(QStringLiteral("Timeout timer fired."));
    endAttempt();

    // A request NetworkManager refused or never answered started nothing
    // that could fail; the older generation never answers one.
    const bool started = m_requestAccepted || !NmDBus::usesNewerGeneration(m_config->getReleaseNumber());
    switch (m_phase) {
    case Associating:
        started ? associationFailed() : notStarted();
        break;
    case Authenticating:
        started ? authenticationFailed() : notStarted();
        break;
    case WaitingForAddress:
        addressStageFailed();
        break;
    case NoPhase:
        break;
    default:
        QMessageBox::critical(mainWindow(), QStringLiteral("Programming Error"),
                              QStringLiteral("The currentState was moved to something unknown!  (%1)").arg(m_phase),
                              QMessageBox::Ok);
        break;
    }
}

void AuthenticatePage::associationFailed()
{
    log(QStringLiteral("Failed to associate."));
    showFailurePanel(QStringLiteral("Association failed.  Please click the 'Retry' button to try again."));
}

void AuthenticatePage::notStarted()
{
    log(QStringLiteral("NetworkManager did not start the connection."));
    showFailurePanel(QStringLiteral("Failed to create the configuration for this network."));
}

// The credentials may be refused after IP configuration began, when the
// validate step already shows: the Authenticate step is the one that failed.
void AuthenticatePage::authenticationFailed()
{
    log(QStringLiteral("Failed to authenticate."));
    showAuthenticateStep();
    showFailurePanel(expandedOption("410", QStringLiteral("Authentication failed.  Please click the 'Retry' "
                                                          "button to try again, or 'Change Username & "
                                                          "Password' to change your credentials.")));
}

// The address stage timed out, or NetworkManager failed it for a reason that
// does not blame the credentials. The connection is looked up by uuid first:
// the reconnect activates the path found.
void AuthenticatePage::addressStageFailed()
{
    if (NmDBus::usesNewerGeneration(m_config->getReleaseNumber())) {
        m_activation->lookUpByUuid(m_config);
        return;
    }
    log(QStringLiteral("(Warning) Attempted to call manualRefindConfig() on older version of Ubuntu."));
    reportMissingAddress();
}

// One reconnect per configuration pass, through a new page 6.
void AuthenticatePage::reportMissingAddress()
{
    NetworkManager networkManager(m_logger);
    if (networkManager.getIp4AddressString(m_config->getDevicePath()).isEmpty())
        log(QStringLiteral("Really didn't get an address."));
    log(QStringLiteral("Failed to get an IP address."));
    if (m_config->m_ipRetryCount <= 0) {
        log(QStringLiteral("Attempting to reconnect in an effort to get an IP address..."));
        ++m_config->m_ipRetryCount;
        finish(PageId::Authentication);
        return;
    }
    log(QStringLiteral("Failed to get an IP address the second time out..  Going to unhappy ending page."));
    showFailurePanel(
        expandedOption("404", QStringLiteral("Failed to get an IP address.  Please click the 'Retry' button to try "
                                             "again.")));
}

void AuthenticatePage::showFailurePanel(const QString &text)
{
    m_ui->failure_label->setText(text);
    m_ui->failed_retry_button->show();
    m_ui->change_upw_link->setVisible(offersCredentialChange());
    m_ui->processStack->setCurrentIndex(Panel::AttemptFailed);
}

// A network with a pre-shared key has no credentials to change.
bool AuthenticatePage::offersCredentialChange() const
{
    return !m_config->getUsesPsk() && chosenProfile().getShowPreCreds() == 1;
}

// A configured document option, expanded; the fixed text as it stands.
QString AuthenticatePage::expandedOption(const char *id, const QString &fallback)
{
    const QString option = m_parser->getOptionValue(QString::fromLatin1(id));
    if (option.isEmpty())
        return fallback;
    MapVariables variables(m_config, m_parser, m_logger);
    return AdminText::forLabel(variables, option);
}

void AuthenticatePage::resetStepFrames()
{
    StepTabs::resetStyles(m_ui, QString::fromLatin1(InactiveFrameStyle));
}

// The main window painted the Authenticate step as current when it showed the
// page; only a validate step shown since (secrets refused after IP
// configuration) has to be taken back.
void AuthenticatePage::showAuthenticateStep()
{
    if (!m_validateStepShown)
        return;
    resetStepFrames();
    StepTabs::makeCurrent(m_ui, StepTab::Authenticate, QString::fromLatin1(CurrentFrameStyle));
}

void AuthenticatePage::showValidateStep()
{
    resetStepFrames();
    StepTabs::makeCurrent(m_ui, StepTab::ValidateConnectivity, QString::fromLatin1(CurrentFrameStyle));
    m_validateStepShown = true;
    m_ui->processStack->setCurrentIndex(Panel::Validate);
    const QString text = m_parser->getOptionValue(QStringLiteral("317"));
    if (!text.isEmpty()) {
        MapVariables variables(m_config, m_parser, m_logger);
        m_ui->connectivity_status_label->setText(AdminText::forLabel(variables, text));
    }
}

void AuthenticatePage::retryClicked()
{
    log(QStringLiteral("User clicked 'Retry' link on authenticate widget."));
    m_config->m_credentialsHold = m_credentialsHold;
    finish(PageId::Authentication);
}

// Only while the page follows an attempt of its own: during the hold the
// supplicant still answers for the attempt before. The refusal is the
// verdict: the attempt is ended at once, so that NetworkManager's own,
// which follows only when its authentication time-out runs out, changes
// nothing.
void AuthenticatePage::supplicantRefused(const QString &interfaceName)
{
    if (!m_active || m_phase == NoPhase || !m_config->getUsesDot1x())
        return;
    log(QStringLiteral("The supplicant reports the 802.1X authentication of %1 failed.").arg(interfaceName));
    endAttempt();
    m_activation->deactivate();
    noteRefusal();
    authenticationFailed();
}

// The network takes a new attempt only a while after it refused the
// credentials. The first refusal the page hears of counts: NetworkManager
// may report the supplicant's own long after it. A hold handed on by the
// page before is kept when it ends later.
void AuthenticatePage::noteRefusal()
{
    if (!m_config->getUsesDot1x() || m_refusalNoted)
        return;
    m_refusalNoted = true;
    m_credentialsHold = qMax(m_credentialsHold, QDeadlineTimer(CredentialsHoldMs));
}

void AuthenticatePage::changeCredentialsClicked()
{
    log(QStringLiteral("User clicked 'Change Credentials' link on authenticate widget."));
    m_config->setUpdateCredentialsOnly(true);
    m_config->m_credentialsHold = m_credentialsHold;
    finish(PageId::Credentials);
}

// Address obtained: script, validation, completion

void AuthenticatePage::addressObtained()
{
    m_active = false;
    cancelTimeout();
    m_activation->stop();
    const QString script = chosenProfile().getPostTransitionScript();
    if (script.isEmpty()) {
        afterScript();
        return;
    }
    m_ui->authentication_status->setText(QStringLiteral("Running post configuration script."));
    runScript(script, [this] { afterScript(); });
}

void AuthenticatePage::afterScript()
{
    if (ValidationVerdict::isConfigured(chosenNetwork().getValidationUrl())) {
        startValidation();
        return;
    }
    complete();
}

void AuthenticatePage::startValidation()
{
    const QString url = chosenNetwork().getValidationUrl();
    log(QStringLiteral("Checking URL at '") + url + QStringLiteral("'"));
    if (m_validationRequest)
        m_validationRequest->deleteLater();
    // A server that never answers in time fails the validation like any
    // other answer but 200.
    m_validationRequest = new Http(m_logger, m_requestDeadlineMs);
    connect(m_validationRequest, &Http::downloadDone, this, &AuthenticatePage::pageDone);
    m_validationRequest->get(url);
}

void AuthenticatePage::pageDone()
{
    disconnect(m_validationRequest, &Http::downloadDone, this, &AuthenticatePage::pageDone);
    const int status = m_validationRequest->getStatusCode();
    const QString answer = m_validationRequest->getResult();
    m_validationRequest->deleteLater();
    m_validationRequest = nullptr;
    const NetworkItem item = chosenNetwork();
    const QString pattern = item.getValidationGrep();

    switch (ValidationVerdict::judge(status, answer, pattern)) {
    case ValidationVerdict::Outcome::Passed:
        if (!pattern.isEmpty())
            log(QStringLiteral("Regex is valid.  Starting browser."));
        complete();
        return;
    case ValidationVerdict::Outcome::StatusNotOk:
        log(QStringLiteral("Didn't get a 200 status back from the web server!"));
        if (item.getEnableRemoteUpload() & NetworkItem::UploadStatusMessages) {
            log(QStringLiteral("Uploading session state as authenticated!"));
            sendValidationFailure();
        }
        break;
    case ValidationVerdict::Outcome::InvalidPattern:
        log(QStringLiteral("Regex of '") + pattern + QStringLiteral("' isn't valid."));
        break;
    case ValidationVerdict::Outcome::NoMatch:
        log(QStringLiteral("Regex check failed.  The match we are looking for isn't there."));
        break;
    }
    showValidationFailed();
}

// The label's own text names "${WEB_CHECK}", which the expansion leaves alone.
void AuthenticatePage::showValidationFailed()
{
    const QString option = m_parser->getOptionValue(QStringLiteral("405"));
    MapVariables variables(m_config, m_parser, m_logger);
    m_ui->connectivity_check_failed->setText(
        AdminText::forLabel(variables, option.isEmpty() ? m_ui->connectivity_check_failed->text() : option));
    m_ui->processStack->setCurrentIndex(Panel::ValidationFailed);
}

// Sent and not waited for; an upload still under way when the page goes
// (Skip pressed at once) is left to the main window, see releaseUpload.
void AuthenticatePage::sendValidationFailure()
{
    m_upload->sendStatus(m_config->getUserName(), m_config->getPassword(), m_parser->getLicensee(),
                         QStringLiteral("key"), m_config->m_clientId, m_config->m_sessionId, ValidationFailedStatus,
                         m_parser->getServerAddress());
}

// The status report must reach the server even when the user leaves the
// page at once; its deadline bounds how long it stays, and it goes with the
// window at the latest.
void AuthenticatePage::releaseUpload()
{
    QWidget *window = mainWindow();
    if (!m_upload->isRunning() || !window) {
        delete m_upload;
        return;
    }
    m_upload->setParent(window);
    connect(m_upload, &RemoteUpload::finished, m_upload, &QObject::deleteLater);
}

void AuthenticatePage::retryValidationClicked()
{
    log(QStringLiteral("User is attempting to retry the validation."));
    showValidateStep();
    startValidation();
}

void AuthenticatePage::skipValidationClicked()
{
    log(QStringLiteral("User is skipping the validation, and heading for the ending."));
    m_config->m_validationSkipped = true;
    m_config->m_connectedWarning = QStringLiteral("You are connected, but connection validation checks failed.");
    complete();
}

void AuthenticatePage::complete()
{
    const NetworkItem item = chosenNetwork();
    NetworkCompletion::openEndpoint(m_logger, item);
    finish(NetworkCompletion::nextPage(item.getCompletionBehavior(), m_parser, m_config, m_logger));
}

// The last step of every path that leaves the page: the main window deletes
// the page while it handles done().
void AuthenticatePage::finish(int nextPage)
{
    m_nextPage = nextPage;
    emit done();
}
