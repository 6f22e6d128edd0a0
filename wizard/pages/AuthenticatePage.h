#pragma once

#include "wizard/pages/PageBase.h"

#include <QString>
#include <QTimer>

class Http;
class RemoteUpload;
class ThreadRunScript;

// Page 6: activates the connection the configuration page wrote and follows
// the device through association, authentication and the wait for an
// address, each stage with a time-out; then runs the post-configuration
// script, validates connectivity, opens the browser and leaves by the
// network's completion behaviour. A failed stage shows the failure panel
// (Retry, Change Credentials), a failed validation the validation-failed
// panel (Retry, Skip).
//
// NetworkManager's device state numbers of both generations are matched as
// plain values: 0 to 9 are the older generation's, multiples of ten the
// newer one's.
class AuthenticatePage : public PageBase
{
    Q_OBJECT

public:
    AuthenticatePage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                     NetworkManager *networkManager, int requestDeadlineMs);
    ~AuthenticatePage() override;

    void activate(bool backEnabled) override;

    static QString stateName(uint state);

private slots:
    void stateChanged(uint newState);
    void timerTimedOut();
    void pageDone();
    void changeCredentialsClicked();
    void retryClicked();
    void retryValidationClicked();
    void skipValidationClicked();
    void threadScriptDone();
    void checkIpState();

private:
    // Stages of the activation.
    enum Phase { NoPhase = -1, Associating = 0, Authenticating = 1, WaitingForAddress = 2 };

    void issueConnect();
    bool activateOnNewerGeneration();
    void manualRefindConfig();
    bool isDesiredNetwork();
    void enterAddressStage();
    void armTimeout(int milliseconds);
    void cancelTimeout();
    void addressTimedOut();
    void showFailurePanel(const QString &text);
    bool offersCredentialChange() const;
    void resetStepFrames();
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
    QTimer m_timeoutTimer;
    bool m_timeoutPending = false;
    bool m_timeoutConfigured = false;
    int m_timeoutSeconds = 0;
    // One address poll at a time.
    bool m_pollArmed = false;
    ThreadRunScript *m_scriptThread = nullptr;
    Http *m_validationRequest = nullptr;
    RemoteUpload *m_upload = nullptr;
    // How long the validation request and the status upload may take in all.
    int m_requestDeadlineMs;
};
