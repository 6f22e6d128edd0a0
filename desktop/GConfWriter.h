#pragma once

#include "core/WorkingFolder.h"
#include "networkmanager/settings/UserConnectionWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ConnectionSettings;
class Logger;

// Writes GConf entries through `gconftool-2 --load`: the user connections of
// the older NetworkManager generation, with their secret in the desktop keyring,
// and the desktop's system-wide proxy.
//
// A user connection is one entry file under /system/networking/connections,
// numbered one past the highest connection GConf holds. Its secret (pre-shared
// key, 802.1X password or private-key password) never goes to GConf: the
// keyring script stores it, reading it from its standard input.
//
// The working files (keyring script, entry file) live in the run's private
// folder and are created afresh (see WorkingFile); the dumps come through a
// pipe. The keyring script is run through its interpreter, so a folder on a
// noexec mount does not stop it. Made on the stack for one use, on the
// settings worker.
class GConfWriter : public UserConnectionWriter
{
public:
    static constexpr const char *ConnectionsBase = "/system/networking/connections";
    static constexpr const char *Interpreter = "/usr/bin/python3";
    // Python isolated from the environment and the home it runs with: no
    // PYTHON* variables, no user site-packages (nor their .pth files), no
    // script folder on the path. Run as root with the user's HOME, it would
    // otherwise run the user's code with root's rights.
    static constexpr const char *Isolated = "-I";

    explicit GConfWriter(Logger *logger, const WorkingFolder &folder = WorkingFolder::forRun());

    // False, logged, when the secret or the entries could not be stored (a
    // locked keyring, say). The record's uuid is set once the secret step has
    // run (made there when empty).
    bool writeUserConnection(ConnectionSettings *settings) override;
    QStringList workingFiles() const override;

    QString keytoolPath() const;
    QString entryFilePath() const;

    // The proxy entries under /system for a proxy mode (0 none, 2 manual, 3
    // auto-configuration URL, given as the host). False, logged, when nothing
    // was loaded.
    bool createProxyConfig(int mode, const QString &host, const QString &port);

    bool createKeytoolScript();
    bool storeSecrets(ConnectionSettings &settings);
    bool writeConfigData(ConnectionSettings &settings);
    QString getNextConnectionIdFromDump();
    QString getNextConnectionId();

    // The entry groups of a connection numbered `number`, appended to `out`.
    void addWirelessEntries(const ConnectionSettings &settings, QString &out, const QString &number);
    void addSecurityEntries(const ConnectionSettings &settings, QString &out, const QString &number);
    void addWiredEntries(const ConnectionSettings &settings, QString &out, const QString &number);
    void add8021xEntries(const ConnectionSettings &settings, QString &out, const QString &number);
    void addConnectionEntries(ConnectionSettings &settings, QString &out, const QString &number);
    void addIpEntries(const ConnectionSettings &settings, QString &out, const QString &number);

    // Entry texts; key and value are escaped here.
    static QString makeStringEntry(const QString &key, const QString &value);
    static QString makeStringListEntry(const QString &key, const QString &value);
    static QString makeIntListEntry(const QString &key, const QByteArray &bytes);
    static QString makeOneLineStringEntry(const QString &key, const QString &value);
    static QString makeOneLineEmptyListEntry(const QString &key, const QString &type);
    static QString makeBoolEntry(const QString &key, const QString &schemaKey, bool value);
    static QString makeSchemaStringEntry(const QString &key, const QString &schemaKey, const QString &value);
    static QString makeIntEntry(const QString &key, const QString &schemaKey, const QString &value);

    static QString escape(const QString &text);

private:
    void ensureUuid(ConnectionSettings &settings);
    // The entry file, created afresh with the entries under the base; false,
    // logged with the caller's name, when it cannot be written.
    bool writeEntryFile(const QString &base, const QString &entries, const QString &caller);
    // Loads the entry file into GConf and removes it.
    bool loadEntryFile();

    Logger *m_logger;
    const WorkingFolder *m_folder;
};
