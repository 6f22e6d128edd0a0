#pragma once

#include "core/SystemUtils.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/settings/SettingFactory.h"
#include "networkmanager/settings/SettingProblem.h"

#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>

class ConfigSection;
class ConfigSetting;
class Configuration;
class Logger;
class NetworkManager;
class SettingsBase;
class UserConnectionWriter;
class XMLConfigParser;

// The worker thread that applies the chosen profile to the machine. It walks
// the profile's sections in ascending id order, builds the setting objects
// each setting id names, checks them, fixes what may be fixed and collects
// what stays wrong. Right after the section with id "1", when nothing has gone
// wrong, it writes the new connection: with AddConnection from release 11.1,
// else through the writer of desktop user connections, after which it waits for
// NetworkManager to announce it. Last, for a Wi-Fi interface, it deals with
// saved connections to conflicting networks. In the credentials-only mode it
// only puts the new user name and password into the connection written before.
//
// The configuration page creates it, connects its signals, starts it, answers
// errorSignal with continueAfterError(), releases the new-connection wait when
// NetworkManager announces a connection, and reads getProblems() and
// m_criticalError after finished(). It must be deleted only after its thread
// has ended.
class CheckSettings : public QThread
{
    Q_OBJECT

public:
    // The older generation's wait for the new connection: this many attempts
    // of this length, with a search of the connection lists after each.
    static constexpr int NewConnectionAttempts = 6;
    static constexpr int DefaultAttemptMs = 5000;
    // How often the worker looks whether the page has shown its error.
    static constexpr int DefaultErrorPollMs = 1000;

    CheckSettings(Logger *logger, XMLConfigParser *parser, Configuration *configuration, int windowId);
    ~CheckSettings() override;

    QList<SettingProblem> getProblems() const;
    // No setting object outlives its own check, so none is left for later.
    bool hasFixableSettings() const;
    // Called by the page on the GUI thread once it has shown the error.
    void continueAfterError();
    // Called by the page when NetworkManager announces a new connection (after
    // it has stored the path in the session state): ends the worker's wait.
    void newConnectionAnnounced();

    // Set before start(). Tests shorten the waits and bring their own setting
    // objects, writer and system paths; the writer is not owned. Without one,
    // the factory's writer is used.
    void setWaitTimes(int attemptMs, int errorPollMs);
    void setSettingFactory(std::unique_ptr<SettingFactory> factory);
    void setUserConnectionWriter(UserConnectionWriter *writer);
    void setSystemPaths(const SystemUtils::Paths &paths);

    // Set when the new connection could not be written or found; read by the
    // page after finished().
    bool m_criticalError;

signals:
    void errorSignal(const QString &header, const QString &errorTxt);
    void showCheckingSignal();
    // Never emitted: the worker reports by errorSignal and its end alone.
    // The configuration page still listens, so the signal stays declared.
    void changePage(int destPage, const QString &errText);

protected:
    void run() override;

private:
    void raiseError(const QString &title, const QString &text);
    void waitForGui();
    void processSection(ConfigSection section, int sectionNumber);
    void processSetting(ConfigSetting setting);
    bool runWorkingFileChecks(int id, ConfigSetting *setting);
    void checkSetting(SettingsBase *setting, ConfigSetting *record);
    void checkFilePermissions(ConfigSetting *setting, const QString &path, bool readOnly);
    void writeConnection(NetworkManager &networkManager);
    void waitForNewConnection();
    bool findConnectionManually();
    void updateCredentials();
    bool findSavedConnection(NetworkManager &networkManager, const QString &path, bool *systemService);
    void fixSsidConflicts();
    SettingFactory::Context context(ConfigSetting *setting);

    // Signalled once per announcement of a new connection; the worker waits on
    // it with a time-out and never releases it.
    QSemaphore m_newConnection;
    std::atomic<bool> m_waitingForGui;
    Logger *m_logger;
    XMLConfigParser *m_parser;
    Configuration *m_configuration;
    QList<SettingProblem> m_problems;
    int m_windowId;
    ConnectionSettings m_connectionSettings;
    float m_release;
    int m_attemptMs;
    int m_errorPollMs;
    std::unique_ptr<SettingFactory> m_factory;
    UserConnectionWriter *m_writer;
    std::unique_ptr<UserConnectionWriter> m_defaultWriter;
    SystemUtils::Paths m_systemPaths;
};
