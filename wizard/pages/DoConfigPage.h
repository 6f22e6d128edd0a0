#pragma once

#include "wizard/pages/PageBase.h"

#include <QDBusObjectPath>
#include <QString>

class CheckSettings;
class Http;
class OrgFreedesktopNetworkManagerSettingsInterface;

// Page 5: brings the machine into the state the chosen profile requires.
// In order: refuses an EAP-TLS profile on releases that cannot do it, makes
// the network's registration call, runs the profile's pre-configuration
// script and runs the settings worker. When the worker is done it shows the
// settings still wrong (fix panel), a failure (failure panel), or moves on:
// to the authentication page when the network migrates, else by the
// network's completion behaviour.
//
// Whether the registration passed, and what a refusal tells the credentials
// page, is RegistrationVerdict's rule; whether the network is in reach for
// the move on to authentication is SsidScan's.
//
// The workers are started here and kept in the main window's worker
// register; a page that goes while one still runs hands it over there.
class DoConfigPage : public PageBase
{
    Q_OBJECT

public:
    DoConfigPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                 NetworkManager *networkManager, int requestDeadlineMs);
    ~DoConfigPage() override;

    void activate(bool backEnabled) override;

private slots:
    void settingCheckDone();
    void settingError(const QString &header, const QString &errorTxt);
    void showChecking();
    void slotDoneFixing();
    void fixButtonClicked();
    void retryButtonClicked();
    void newConnection(const QDBusObjectPath &connection);
    void changePage(int newpage, const QString &errtext);
    void downloadDone();

private:
    bool refusesTls();
    void startRegistration();
    void logRegistrationError();
    void registrationFailed();
    void runPreConfigurationScript();
    void startCheck();
    void watchNewConnections();
    void releaseCheckSettings();
    void showFixPanel();
    void showFailurePanel();
    void migrateOrComplete();
    void startMigration();
    void applyCompletion();
    void finish(int nextPage);

    CheckSettings *m_checkSettings = nullptr;
    OrgFreedesktopNetworkManagerSettingsInterface *m_settingsWatch = nullptr;
    int m_goBackToPage = -1;
    Http *m_registrationRequest = nullptr;
    // How long one registration attempt may take before it counts as unanswered.
    int m_requestDeadlineMs;
    // The worker of this check waits for NetworkManager's announcement of the
    // new connection; the first announcement ends that wait.
    bool m_awaitingNewConnection = false;
};
