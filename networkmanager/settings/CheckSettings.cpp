/*
 * Runs the check of one profile on a worker thread, with a single ConnectionSettings record at its
 * centre. run picks the network and profile, then each setting goes through processSetting, whose
 * objects share that record by way of context; writeConnection later reads it. Failures gather in
 * m_problems, and those found before the write hold it back. The page and the worker meet in two
 * places: an atomic flag that raiseError polls, and a semaphore that waitForNewConnection
 * acquires. The credentials-only path leaves run early and uses none of the setting objects.
 */
#include "networkmanager/settings/CheckSettings.h"

#include "core/AlternateSignalStack.h"
#include "core/Logger.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSection.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/NetworkItem.h"
#include "core/config/SettingIds.h"
#include "core/config/XMLConfigParser.h"
#include "desktop/CheckFilePerms.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmSettingsMap.h"
#include "networkmanager/OrgFreedesktopNetworkManagerSettingsInterface.h"
#include "networkmanager/settings/SettingsBase.h"
#include "networkmanager/settings/UserConnectionWriter.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QFile>
#include <QDBusObjectPath>
#include <QDBusPendingReply>

using namespace NmDBus;

namespace {

// The section after which the connection is written.
const QString ConnectionSectionId = QStringLiteral("1");
// The network item's conflict mode that leaves conflicting connections alone.
const QString IgnoreConflicts = QStringLiteral("2");
const QString WirelessInterface = QStringLiteral("2");

// The connection paths of one older-generation settings service.
QStringList listConnections08(const QString &service)
{
    OrgFreedesktopNetworkManagerSettingsInterface settings(service, SettingsPath08, QDBusConnection::systemBus());
    return connectionPaths(settings.ListConnections());
}

} // namespace

// The thread has no parent, and the logger, parser and configuration are kept as plain pointers
// used from run, so they must outlive the thread. A null m_writer tells run to build the default
// one.
CheckSettings::CheckSettings(Logger *logger, XMLConfigParser *parser, Configuration *configuration, int windowId)
    : QThread(nullptr),
      m_criticalError(false),
      m_waitingForGui(false),
      m_logger(logger),
      m_parser(parser),
      m_configuration(configuration),
      m_windowId(windowId),
      m_release(0),
      m_attemptMs(DefaultAttemptMs),
      m_errorPollMs(DefaultErrorPollMs),
      m_factory(std::make_unique<SettingFactory>()),
      m_writer(nullptr)
{
}

// Destroying a running thread is fatal; the page deletes the worker after
// finished(), so this only waits for the thread's last steps.
CheckSettings::~CheckSettings()
{
    // A worker held in waitForGui keeps this call blocked, so an error that is still open has to
    // be answered with continueAfterError first.
    wait();
}

QList<SettingProblem> CheckSettings::getProblems() const
{
    // The list has no lock and grows while the worker runs, so it is to be read after finished().
    return m_problems;
}

bool CheckSettings::hasFixableSettings() const
{
    return false;
}

void CheckSettings::continueAfterError()
{
    // The worker notices this at its next look at the flag, at most about one poll interval later
    // (1000 ms by default).
    m_waitingForGui = false;
}

void CheckSettings::newConnectionAnnounced()
{
    // A permit released before the worker starts to wait is kept, so an early announcement is not
    // lost: the next tryAcquire takes it at once.
    m_newConnection.release();
}

void CheckSettings::setWaitTimes(int attemptMs, int errorPollMs)
{
    m_attemptMs = attemptMs;
    m_errorPollMs = errorPollMs;
}

void CheckSettings::setSettingFactory(std::unique_ptr<SettingFactory> factory)
{
    // Must not be null, as run and processSetting call through it without a test.
    m_factory = std::move(factory);
}

void CheckSettings::setUserConnectionWriter(UserConnectionWriter *writer)
{
    m_writer = writer;
}

void CheckSettings::setSystemPaths(const SystemUtils::Paths &paths)
{
    m_systemPaths = paths;
}

void CheckSettings::run()
{
    const AlternateSignalStack signalStack;
    NetworkManager networkManager(m_logger);

    const int networkIndex = m_configuration->getNetworkIndex();
    const int profileIndex = m_configuration->getProfileIndex();
    // Both indexes count from zero: with two network items, 0 and 1 pass while -1 and 2 end the
    // run. The tests come before getNetworkItem and getProfile, which are then called with an
    // index in range.
    if (networkIndex < 0 || networkIndex >= m_parser->getNetworkItemCount()) {
        m_logger->log(QStringLiteral("No network has been chosen.  Nothing to check."));
        return;
    }
    const NetworkItem item = m_parser->getNetworkItem(networkIndex);
    if (profileIndex < 0 || profileIndex >= item.getProfileCount()) {
        m_logger->log(QStringLiteral("No profile has been chosen.  Nothing to check."));
        return;
    }
    ConfigProfile profile = item.getProfile(profileIndex);

    if (m_configuration->getUpdateCredentialsOnly()) {
        m_logger->log(QStringLiteral("Updating credentials.. Checks skipped.."));
        updateCredentials();
        return;
    }

    // A writer set from outside takes precedence. The default one is owned by m_defaultWriter,
    // with m_writer only pointing at it, and it may still be null, which later steps allow for.
    if (!m_writer) {
        m_defaultWriter = m_factory->buildUserConnectionWriter(m_logger);
        m_writer = m_defaultWriter.get();
    }
    m_release = m_configuration->getReleaseNumber();
    m_connectionSettings.setOsVersion(m_release);
    profile.resetSectionIterator();
    const int sectionCount = profile.getSectionCount();
    for (int i = 0; i < sectionCount; ++i) {
        const ConfigSection section = profile.getNextSection();
        m_logger->log(QStringLiteral("Processing section ") + QString::number(i) + QStringLiteral("..."));
        processSection(section, section.getId().toInt(nullptr, 10));
        SystemUtils(m_systemPaths).ensureNmApplet(m_logger);
        // m_problems covers this section and those walked before it, so one earlier failure is
        // enough to hold the write back. Sections after it are still checked, but their problems
        // come too late to affect the write.
        if (section.getId() == ConnectionSectionId && m_problems.isEmpty())
            writeConnection(networkManager);
    }

    // Reached whether or not a connection was written.
    if (m_configuration->getInterfaceType() == WirelessInterface)
        fixSsidConflicts();
}

void CheckSettings::raiseError(const QString &title, const QString &text)
{
    // The flag must be up before the signal goes out. Set afterwards, it could overwrite the false
    // of a page that had already answered, and the worker would then wait without end.
    m_waitingForGui = true;
    emit errorSignal(title, text);
    waitForGui();
}

void CheckSettings::waitForGui()
{
    // The thread runs no event loop, so it sleeps and looks again. The flag is atomic because
    // continueAfterError changes it from the GUI thread.
    while (m_waitingForGui)
        QThread::msleep(static_cast<unsigned long>(m_errorPollMs));
}

void CheckSettings::processSection(ConfigSection section, int sectionNumber)
{
    section.resetSettingIterator();
    // The count and the getNextSetting calls below must use the same section number, as the loop
    // takes exactly this many settings and does not test for an end.
    const int count = section.countSettings(sectionNumber);
    m_logger->log(QStringLiteral("Section ") + QString::number(sectionNumber) + QStringLiteral(" has ")
                  + QString::number(count) + QStringLiteral(" setting(s) to check."));
    for (int i = 0; i < count; ++i)
        processSetting(section.getNextSetting(sectionNumber));
    m_logger->log(QStringLiteral("Everything is handled in section ") + QString::number(sectionNumber)
                  + QStringLiteral("."));
    emit showCheckingSignal();
}

void CheckSettings::processSetting(ConfigSetting setting)
{
    m_connectionSettings.setOsVersion(m_release);

    const std::optional<int> parsedId = SettingId::fromText(setting.getId());
    if (!parsedId) {
        // Blocks until the page has answered; after that this setting is skipped and the walk goes
        // on with the next one.
        raiseError(QStringLiteral("Error Converting String"),
                   QStringLiteral("Unable to convert the string in the setting ID to an integer value!"));
        m_logger->log(QStringLiteral("Couldn't convert '") + setting.getId() + QStringLiteral("' to a string!"));
        return;
    }
    const int id = *parsedId;
    m_logger->log(QStringLiteral("Processing setting id ") + QString::number(id) + QStringLiteral("."));

    const bool checkedFiles = runWorkingFileChecks(id, &setting);
    // One id can yield several objects, each checked by itself, so a single setting may add more
    // than one problem. Two working files and one object that all stay wrong give three entries.
    // The objects are destroyed when this method returns.
    const SettingFactory::SettingList settings = m_factory->build(id, context(&setting));
    for (const std::unique_ptr<SettingsBase> &object : settings)
        checkSetting(object.get(), &setting);

    // A known id is reported too when it led to no file test and no object; a file test alone is
    // enough to count as handled.
    if (!SettingFactory::isKnownId(id) || (!checkedFiles && settings.empty()))
        m_logger->log(QStringLiteral("Unknown setting id of '") + setting.getId() + QStringLiteral("'."));
}

// The files some settings work through are tested before those settings run;
// a failure is a problem of the setting being processed. False when no file
// was tested.
bool CheckSettings::runWorkingFileChecks(int id, ConfigSetting *setting)
{
    if (id == SettingId::ConnectionName) {
        // Only the older generation writes through these files; elsewhere a
        // test of them could only fail for reasons that do not matter.
        if (usesNewerGeneration(m_release))
            return false;
        if (!m_writer) {
            m_logger->log(QStringLiteral("No writer of desktop user connections is available; "
                                         "its working files are not checked."));
            return false;
        }
        const QStringList files = m_writer->workingFiles();
        for (const QString &path : files)
            checkFilePermissions(setting, path, false);
        // An empty list means nothing was tested, so the caller may still log the id as unknown.
        return !files.isEmpty();
    }
    if (id == SettingId::Proxy) {
        const QString home = QFile::decodeName(qgetenv("HOME"));
        // profiles.ini is tested for reading only, while the working file below is tested with
        // readOnly false. The result is true even without a working file, because this test has
        // run.
        checkFilePermissions(setting, home + QStringLiteral("/.mozilla/firefox") + QStringLiteral("/profiles.ini"),
                             true);
        const QString workingFile = m_factory->firefoxWorkingFile();
        if (!workingFile.isEmpty())
            checkFilePermissions(setting, workingFile, false);
        return true;
    }
    return false;
}

// check; when it fails and the class can fix, fix and check again; what
// still fails is a problem with the record's texts.
void CheckSettings::checkSetting(SettingsBase *setting, ConfigSetting *record)
{
    if (setting->check())
        return;
    // fix reports nothing itself; the second check decides whether the setting is in order.
    if (setting->canFix()) {
        setting->fix();
        if (setting->check())
            return;
    }
    // The record is used here without a test, so it must not be null. The SSID conflict object has
    // no record and is therefore handled in fixSsidConflicts instead.
    m_problems.append(SettingProblem(record->getIsRequired(), record->getIncorrectText()));
}

void CheckSettings::checkFilePermissions(ConfigSetting *setting, const QString &path, bool readOnly)
{
    // The checker lives on the stack and passes through checkSetting like any other setting, so it
    // gets the same single attempt at a fix.
    CheckFilePerms permissions(setting, m_logger, m_parser, m_configuration, &m_connectionSettings);
    permissions.setFile(path, readOnly);
    checkSetting(&permissions, setting);
}

void CheckSettings::writeConnection(NetworkManager &networkManager)
{
    // Values that the settings put into the record win; the session's user name and password only
    // fill gaps. A profile that set an identity but no password keeps its identity and takes the
    // session's password.
    if (m_connectionSettings.getIdentity().isEmpty())
        m_connectionSettings.setIdentity(m_configuration->getUserName());
    if (m_connectionSettings.getPassword().isEmpty())
        m_connectionSettings.setPassword(m_configuration->getPassword());

    const bool newer = usesNewerGeneration(m_release);
    if (newer) {
        // A refused add, or one that named no connection, leaves nothing to
        // activate: the page must not go on as if it had worked.
        const bool added = networkManager.addConnection(&m_connectionSettings, static_cast<uint>(m_windowId),
                                                        m_release, m_configuration);
        if (!added || networkManager.m_newConnectionPath.isEmpty()) {
            m_logger->log(QStringLiteral("The new connection could not be written!"));
            m_criticalError = true;
        }
    } else if (m_writer) {
        // A secret the keyring refused (a locked keyring, say) means there is
        // no connection to wait for: say so now instead of after the wait.
        if (!m_writer->writeUserConnection(&m_connectionSettings)) {
            m_logger->log(QStringLiteral("The connection could not be written to GConf and the keyring!"));
            // Set before the error is raised, because raiseError holds the worker until the page
            // answers. The same flag later keeps the method from waiting for a connection that was
            // never saved.
            m_criticalError = true;
            raiseError(QStringLiteral("Keyring"),
                       QStringLiteral("The network's password could not be stored in your keyring, so the "
                                      "connection was not saved.  Please make sure your keyring is unlocked and "
                                      "try again."));
        }
    } else {
        m_logger->log(QStringLiteral("No writer of desktop user connections is available; "
                                     "the connection was not written!"));
        m_criticalError = true;
    }

    if (!newer) {
        if (SystemUtils(m_systemPaths).isKeyringValid(m_logger)) {
            m_logger->log(QStringLiteral("The keyring *IS* valid."));
            m_configuration->setKeyringValid(true);
        } else {
            m_logger->log(QStringLiteral("The keyring isn't valid."));
            m_configuration->setKeyringValid(false);
        }
    }

    // Taken from the record once the settings have filled it. The uuid is what findSavedConnection
    // compares in a credentials-only run.
    m_configuration->setUsesPsk(!m_connectionSettings.getPsk().isEmpty());
    m_configuration->setUsesDot1x(!m_connectionSettings.getEap().isEmpty());
    m_configuration->setConnectionUuid(m_connectionSettings.getUuid());

    if (newer) {
        m_logger->log(QStringLiteral("New connection can be found at : ") + networkManager.m_newConnectionPath);
        m_configuration->setNewConnectionPath(networkManager.m_newConnectionPath);
    } else if (m_writer && !m_criticalError) {
        waitForNewConnection();
    }
}

void CheckSettings::waitForNewConnection()
{
    for (int attempt = 0; attempt < NewConnectionAttempts; ++attempt) {
        // Six attempts of 5000 ms make 30 seconds, plus the time the searches take. An
        // announcement 7 seconds in lets the first attempt run out, is preceded by one search, and
        // ends the second attempt after about 2 seconds if that search was quick.
        if (m_newConnection.tryAcquire(1, m_attemptMs))
            return;
        m_logger->log(QStringLiteral("Doing a manual search for the connection. (Every 5 seconds.)"));
        if (findConnectionManually())
            return;
    }
    m_criticalError = true;
    m_logger->log(QStringLiteral("Unable to locate necessary connection path after checking manually for 30 "
                                 "seconds!"));
}

// Each connection is read into a record of its own: a reset record keeps the
// uuid of the one read before, which would make a connection without a uuid
// match.
bool CheckSettings::findConnectionManually()
{
    NetworkManager networkManager(m_logger);
    const QString wanted = m_connectionSettings.getUuid();
    const QStringList systemList = listConnections08(SystemSettingsService);
    // The system service comes first, so its connection is chosen when both services hold one with
    // the wanted uuid.
    for (const bool userService : {false, true}) {
        const QStringList paths = userService ? listConnections08(UserSettingsService) : systemList;
        for (const QString &path : paths) {
            ConnectionSettings found;
            found.setOsVersion(m_release);
            networkManager.getConnectionSettings(path, userService, &found, m_release);
            m_logger->log(QStringLiteral("UUID match : ") + found.getUuid() + QStringLiteral(" == ") + wanted);
            // An empty wanted uuid matches nothing here; otherwise the first connection without a
            // uuid would be taken as the new one.
            if (wanted.isEmpty() || found.getUuid() != wanted)
                continue;
            m_configuration->setNewConnectionPath(path);
            if (userService) {
                m_logger->log(QStringLiteral("Found in the user connection list."));
                m_logger->log(path);
            } else {
                m_logger->log(QStringLiteral("Found in the system connection list."));
            }
            return true;
        }
    }
    return false;
}

// Only the identity and the password change; every other key of the saved
// connection (a private key, keys this program does not model) stays as it is.
// Nothing is written to a connection that could not be found.
void CheckSettings::updateCredentials()
{
    NetworkManager networkManager(m_logger);
    // run returns to its caller without reaching its own assignment in this mode, so the release
    // has to be read here before the lookup uses it.
    m_release = m_configuration->getReleaseNumber();
    const QString path = m_configuration->getNewConnectionPath();
    bool systemService = true;
    if (!findSavedConnection(networkManager, path, &systemService)) {
        m_logger->log(QStringLiteral("Unable to read the saved connection.  The credentials were not updated!"));
        return;
    }
    // Must follow findSavedConnection, which resets the record and loads the saved values into it.
    // The update itself is given only the two keys in changes.
    m_connectionSettings.setIdentity(m_configuration->getUserName());
    m_connectionSettings.setPassword(m_configuration->getPassword());
    NmSettingsMap changes;
    changes.setValue(QStringLiteral("802-1x"), QStringLiteral("identity"), m_configuration->getUserName());
    changes.setValue(QStringLiteral("802-1x"), QStringLiteral("password"), m_configuration->getPassword());
    networkManager.updateSavedConnection(systemService, path, changes, static_cast<uint>(m_windowId), m_release);
}

// Reads the connection at the path into the record. On the older generation
// both settings services number their connections alike, so the path alone
// does not say whose it is: the one carrying the uuid this run wrote is ours
// (any readable one while no uuid is known).
bool CheckSettings::findSavedConnection(NetworkManager &networkManager, const QString &path, bool *systemService)
{
    const QString uuid = m_configuration->getConnectionUuid();
    for (const bool userService : {false, true}) {
        // The user settings service is asked on the older generation only, so a newer release gets
        // a single pass.
        if (userService && usesNewerGeneration(m_release))
            break;
        // Clears what the system service's connection left behind before the user service's one is
        // read into the same record.
        m_connectionSettings.reset();
        m_connectionSettings.setOsVersion(m_release);
        if (!networkManager.getConnectionSettings(path, userService, &m_connectionSettings, m_release))
            continue;
        // If the system connection at this path carries another uuid and the user one carries
        // ours, the second pass succeeds and systemService becomes false. It is left untouched
        // when nothing is found.
        if (uuid.isEmpty() || m_connectionSettings.getUuid() == uuid) {
            *systemService = !userService;
            return true;
        }
    }
    return false;
}

void CheckSettings::fixSsidConflicts()
{
    if (m_parser->getNetworkItem(m_configuration->getNetworkIndex()).getConflict() == IgnoreConflicts)
        return;
    // There is no setting record behind this check, hence the null; a conflict that remains is
    // logged and not added to m_problems.
    const std::unique_ptr<SettingsBase> conflict = m_factory->buildSsidConflict(context(nullptr));
    if (conflict->check())
        return;
    // Called without asking canFix, unlike in checkSetting; the check that follows only chooses
    // the log line.
    conflict->fix();
    if (conflict->check())
        m_logger->log(QStringLiteral("Fixed conflicting SSID!"));
    else
        m_logger->log(QStringLiteral("Unable to fix conflicting SSID!!!!"));
}

SettingFactory::Context CheckSettings::context(ConfigSetting *setting)
{
    SettingFactory::Context context;
    // Points at processSetting's own copy of the setting, so an object built from this context
    // must not use it after that method has returned.
    context.setting = setting;
    context.logger = m_logger;
    context.parser = m_parser;
    context.configuration = m_configuration;
    context.connectionSettings = &m_connectionSettings;
    context.windowId = m_windowId;
    return context;
}
