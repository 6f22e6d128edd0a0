#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Configuration;
class ConnectionSettings;
class Logger;
class NMDevice;
class QDBusMessage;
class NmSettingsMap;
class XMLConfigParser;

// The program's service object for NetworkManager: reads, adds, updates and
// deletes saved connections (on both settings-interface generations, chosen by
// the release number), asks PolicyKit for the right to change system settings
// on releases that need it, and answers device questions (device list, device
// state watch, IPv4 address, whether the live connection is the wanted one).
// Cheap to make; every call blocks its thread until NetworkManager answers.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    // logger may be null: nothing is logged then.
    explicit NetworkManager(Logger *logger);
    ~NetworkManager() override;

    // Reads a saved connection into result. userService picks the older
    // generation's user settings service (else the system one).
    bool getConnectionSettings(const QString &connectionPath, bool userService,
                               ConnectionSettings *result, float osVersion);
    // False, with the reason logged, for an empty connection path (what an
    // unreadable path property reads as): no settings can be asked for it.
    bool hasConnectionPath(const QString &connectionPath) const;
    // The GetSettings request for a saved connection, to be sent by the caller
    // (flag as in getConnectionSettings), and the reading of its reply into
    // the record; false, with the reason logged, when the reply has no settings.
    static QDBusMessage settingsRequest(const QString &connectionPath, bool userService, float osVersion);
    bool readSettingsReply(const QDBusMessage &reply, ConnectionSettings *result);
    // Saves a new connection made from the record; its path lands in
    // m_newConnectionPath.
    bool addConnection(ConnectionSettings *settings, uint windowId, float osVersion,
                       Configuration *configuration);
    // Replaces a saved connection's settings with the record's. Note the flag:
    // first, and true means the system settings service.
    bool updateConnection(bool systemService, const QString &connectionPath, ConnectionSettings *settings,
                          uint windowId, float osVersion, Configuration *configuration);
    // Changes only the given keys of a saved connection: its own dictionary is
    // read back, the changes applied and the whole of it sent with Update, so
    // settings the record does not model survive. Flag as in updateConnection.
    bool updateSavedConnection(bool systemService, const QString &connectionPath,
                               const NmSettingsMap &changes, uint windowId, float osVersion);
    bool deleteConnection(const QString &connectionPath, bool userService, uint windowId, float osVersion);
    // Asks the PolicyKit agent for the right to modify system settings; granted
    // without asking from release 12.0 on.
    bool getAuthorization(uint windowId, float osVersion);

    // The device object paths in NetworkManager's order, owned by the caller;
    // null when NetworkManager did not answer with a list.
    QStringList *getDevices();
    // Forwards the device's state changes as stateChange(new_state) and, with
    // the old state and NetworkManager's reason, as deviceStateChange.
    void watchDevice(const QString &devicePath);
    void stopWatchingDevice();
    // The first IPv4 address of the device's interface, host byte order; 0 for none.
    quint32 getIp4Address(const QString &devicePath);
    // The same in dotted form; empty for none.
    QString getIp4AddressString(const QString &devicePath);
    // Whether the connection live on the chosen device is the one the chosen
    // profile names.
    bool isConnectedToDesiredNetwork(Configuration *configuration, XMLConfigParser *parser);

    // Copy one settings group of a saved connection into the record.
    void readWirelessSettings(const QVariantMap &group, ConnectionSettings *result);
    void readWirelessSecuritySettings(const QVariantMap &group, ConnectionSettings *result);
    void readConnectionSettings(const QVariantMap &group, ConnectionSettings *result);
    void read8021xSettings(const QVariantMap &group, ConnectionSettings *result);

    // Path of the connection made by the last successful addConnection.
    QString m_newConnectionPath;

signals:
    void stateChange(uint new_state);
    void deviceStateChange(uint newState, uint oldState, uint reason);

private:
    void log(const QString &text) const;
    bool findInterfaceAddress(const QString &devicePath, quint32 *address);
    bool settingsFromReply(const QDBusMessage &reply, NmSettingsMap *settings);
    bool fetchSettings(const QString &service, const QString &connectionPath, const QString &interface,
                       NmSettingsMap *settings);
    bool sendUpdate(const QString &service, const QString &connectionPath, const QString &interface,
                    const QList<QVariant> &arguments, uint windowId, float osVersion);

    NMDevice *m_watchedDevice;
    Logger *m_logger;
};
