/*
 * Brings together two answers that may arrive in either order: the interface name of the watched
 * device, asked once in the constructor, and the Ifname behind each failure report, asked in
 * eapEvent. Reports answered first wait in m_waitingReports until deviceNamed runs. Both paths end
 * in judge, which emits refused when the names agree.
 */
#include "networkmanager/SupplicantRefusalWatch.h"

#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <utility>

namespace {

const QString SupplicantService = QStringLiteral("fi.w1.wpa_supplicant1");
const QString InterfaceInterface = QStringLiteral("fi.w1.wpa_supplicant1.Interface");
const QString EapSignal = QStringLiteral("EAP");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");

// Both peers answer a property at once; a report must not wait on a hung one.
constexpr int AnswerTimeoutMs = 5000;

// A string property's value; empty when it could not be read.
QString stringAnswer(QDBusPendingCallWatcher *answer)
{
    // This runs inside the watcher's own finished signal, so the deletion is put off until control
    // is back in the event loop.
    answer->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *answer;
    return reply.isError() ? QString() : reply.value().variant().toString();
}

} // namespace

SupplicantRefusalWatch::SupplicantRefusalWatch(const QString &devicePath, QObject *parent)
    : QObject(parent)
{
    // An empty path matches every interface object of the supplicant; the
    // signal's path says which one reported.
    QDBusConnection::systemBus().connect(SupplicantService, QString(), InterfaceInterface, EapSignal, this,
                                         SLOT(eapEvent(QString, QString, QDBusMessage)));
    if (devicePath.isEmpty()) {
        // With no device to ask about, m_interfaceName stays empty and judge drops every report;
        // the flag keeps them from piling up in the waiting list.
        m_deviceNamed = true;
        return;
    }
    connect(askProperty(NmDBus::NmService, devicePath, DeviceInterface, QStringLiteral("Interface"), this),
            &QDBusPendingCallWatcher::finished, this, &SupplicantRefusalWatch::deviceNamed);
}

SupplicantRefusalWatch::~SupplicantRefusalWatch()
{
    QDBusConnection::systemBus().disconnect(SupplicantService, QString(), InterfaceInterface, EapSignal, this,
                                            SLOT(eapEvent(QString, QString, QDBusMessage)));
}

QDBusPendingCallWatcher *SupplicantRefusalWatch::askProperty(const QString &service, const QString &path,
                                                             const QString &interface, const QString &name,
                                                             QObject *parent)
{
    const QDBusMessage get = NmDBus::propertyRead(service, path, interface, name);
    // Both callers pass this as the parent, so questions still open are dropped when the watch is
    // destroyed.
    return new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(get, AnswerTimeoutMs), parent);
}

// Qt fills the trailing QDBusMessage with the signal itself, whose path tells which adapter
// reported.
void SupplicantRefusalWatch::eapEvent(const QString &status, const QString &parameter, const QDBusMessage &message)
{
    if (status != QLatin1String("completion") || parameter != QLatin1String("failure"))
        return;
    // Asked of the name's owner, like the signal was heard from it.
    connect(askProperty(SupplicantService, message.path(), InterfaceInterface, QStringLiteral("Ifname"), this),
            &QDBusPendingCallWatcher::finished, this, &SupplicantRefusalWatch::reportNamed);
}

void SupplicantRefusalWatch::deviceNamed(QDBusPendingCallWatcher *answer)
{
    m_interfaceName = stringAnswer(answer);
    // Set after a failed answer too, or later reports would be queued with nothing left to judge
    // them.
    m_deviceNamed = true;
    // The list is emptied before judging, so slots run by refused cannot disturb the loop. With
    // "wlan0" and "eth0" waiting and the device named "wlan0", refused is emitted once.
    const QStringList waiting = std::exchange(m_waitingReports, {});
    for (const QString &reported : waiting)
        judge(reported);
}

void SupplicantRefusalWatch::reportNamed(QDBusPendingCallWatcher *answer)
{
    const QString reported = stringAnswer(answer);
    if (!m_deviceNamed) {
        m_waitingReports.append(reported);
        return;
    }
    judge(reported);
}

void SupplicantRefusalWatch::judge(const QString &reportedName)
{
    // Two failed reads both give an empty name and would compare equal without the first test.
    if (!reportedName.isEmpty() && reportedName == m_interfaceName)
        emit refused(reportedName);
}
