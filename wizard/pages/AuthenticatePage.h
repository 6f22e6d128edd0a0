#pragma once

#include "wizard/pages/ActivationStages.h"
#include "wizard/pages/PageBase.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QTimer>

class ActivationRequest;
class DesiredNetworkLookup;
class Http;
class RemoteUpload;

// Page 6: activates the connection the configuration page wrote and follows
// the device through association, authentication and the wait for an
// address, each stage with a time-out; then runs the post-configuration
// script, validates connectivity, opens the browser and leaves by the
// network's completion behaviour. A failed stage shows the failure panel
// (Retry, Change Credentials), a failed validation the validation-failed
// panel (Retry, Skip).
//
// Which state change moves the page on is ActivationStages' rule, per
// NetworkManager generation; whether the validation passed is
// ValidationVerdict's. Nothing here waits for NetworkManager longer
// than one D-Bus round trip: the newer generation's activation request and
// its retries (ActivationRequest), and the test that the live connection is
// the wanted one (DesiredNetworkLookup), run from the event loop.
//
// A refused 802.1X authentication (the supplicant's report for this device,
// or NetworkManager's failure naming the secrets or the supplicant) starts the
// hold after which the network takes a new attempt; Retry and a change of
// credentials hand what is left of it to the next page, which waits it out
// before it activates. The supplicant's report ends the attempt at once.
class AuthenticatePage : public PageBase
{
    Q_OBJECT

public:
    AuthenticatePage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                     NetworkManager *networkManager, int requestDeadlineMs);
    ~AuthenticatePage() override;

    void activate(bool backEnabled) override;

private slots:
    void stateChanged(uint newState, uint oldState, uint reason);
    void timerTimedOut();
    void pageDone();
    void changeCredentialsClicked();
    void retryClicked();
    void retryValidationClicked();
    void skipValidationClicked();
    void checkIpState();
    void desiredNetworkAnswered(bool desired);
    void reportMissingAddress();
    void activationSettled(bool accepted);
    void holdOver();
    void supplicantRefused(const QString &interfaceName);

private:
    using Phase = ActivationStages::Phase;
    static constexpr Phase NoPhase = ActivationStages::NoPhase;
    static constexpr Phase Associating = ActivationStages::Associating;
    static constexpr Phase Authenticating = ActivationStages::Authenticating;
    static constexpr Phase WaitingForAddress = ActivationStages::WaitingForAddress;

    void issueConnect();
    void sendActivation();
    void showStage();
    int firstStageMs() const;
    void startStageTimeout(int answerBudgetMs);
    void noteRefusal();
    // Where the page goes once the live connection proved the wanted one.
    enum class DesiredNetworkFollowUp { Connected, AddressStage };
    void testDesiredNetwork(DesiredNetworkFollowUp followUp);
    void replayDeferredStates();
    void moveToAddressStage();
    void enterAddressStage();
    void armTimeout(int milliseconds);
    void cancelTimeout();
    void endAttempt();
    void associationFailed();
    void notStarted();
    void authenticationFailed();
    void addressStageFailed();
    void showFailurePanel(const QString &text);
    bool offersCredentialChange() const;
    void resetStepFrames();
    void showAuthenticateStep();
    void showValidateStep();
    QString expandedOption(const char *id, const QString &fallback);

    void addressObtained();
    void afterScript();
    void startValidation();
    void showValidationFailed();
    void sendValidationFailure();
    void releaseUpload();
    void complete();
    void finish(int nextPage);

    int m_phase = NoPhase;
    bool m_active = false;
    bool m_validateStepShown = false;
    ActivationStages m_stages;
    ActivationRequest *m_activation = nullptr;
    DesiredNetworkLookup *m_desiredLookup = nullptr;
    DesiredNetworkFollowUp m_desiredFollowUp = DesiredNetworkFollowUp::Connected;
    // Device state changes that came while the test was pending.
    struct DeviceStateChange
    {
        uint newState;
        uint oldState;
        uint reason;
    };
    QList<DeviceStateChange> m_deferredStates;
    bool m_desiredPending = false;
    QTimer m_timeoutTimer;
    bool m_timeoutPending = false;
    bool m_timeoutConfigured = false;
    bool m_stageTimeoutStarted = false;
    // The first stage's time-out still includes the budget for
    // NetworkManager's answer to the activation request.
    bool m_awaitingAnswer = false;
    // NetworkManager accepted an activation request of this page.
    bool m_requestAccepted = false;
    // The wait for the supplicant's hold before the first request.
    QTimer m_holdTimer;
    // Until when the network takes no new attempt after refusing
    // credentials; handed on by Retry and a change of credentials.
    QDeadlineTimer m_credentialsHold = QDeadlineTimer(0);
    bool m_refusalNoted = false;
    int m_timeoutSeconds = 0;
    // One address poll at a time.
    bool m_pollArmed = false;
    Http *m_validationRequest = nullptr;
    RemoteUpload *m_upload = nullptr;
    // How long the validation request and the status upload may take in all.
    int m_requestDeadlineMs;
};
