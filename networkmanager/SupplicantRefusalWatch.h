#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDBusMessage;
class QDBusPendingCallWatcher;

// Tells when the system's wpa_supplicant reports that it lost the 802.1X
// authentication of one device (its EAP signal: "completion", "failure").
// NetworkManager says nothing of a refused password until its own
// authentication time-out has run out (25 s by default), while the supplicant
// refuses the network from the refusal on; only the supplicant itself tells
// the moment.
//
// Only the owner of the supplicant's bus name is heard, and only about the
// device watched: the supplicant keeps one interface object per adapter, and
// a report counts when that object's Ifname is the device's interface name.
// A second 802.1X adapter failing says nothing about this one. Both names are
// asked without blocking, each with a short deadline; a report whose
// interface cannot be told counts for nothing.
class SupplicantRefusalWatch : public QObject
{
    Q_OBJECT

public:
    // devicePath is NetworkManager's object of the device being activated.
    SupplicantRefusalWatch(const QString &devicePath, QObject *parent);
    ~SupplicantRefusalWatch() override;

signals:
    // interfaceName is the device's, as the supplicant named it.
    void refused(const QString &interfaceName);

private slots:
    void eapEvent(const QString &status, const QString &parameter, const QDBusMessage &message);

private:
    static QDBusPendingCallWatcher *askProperty(const QString &service, const QString &path,
                                                const QString &interface, const QString &name, QObject *parent);
    void deviceNamed(QDBusPendingCallWatcher *answer);
    void reportNamed(QDBusPendingCallWatcher *answer);
    void judge(const QString &reportedName);

    // Empty until NetworkManager has named the device's interface.
    QString m_interfaceName;
    bool m_deviceNamed = false;
    // Interface names of failure reports that came before the device's own.
    QStringList m_waitingReports;
};
