/*
 * Asks NetworkManager over the system bus for the access points of one wireless device and
 * compares each one's Ssid with the wanted text. isVisible checks the path, makes the blocking
 * GetAccessPoints call, reads each listed object's property and leaves the comparison to
 * namesNetwork. A bad path or an unexpected reply ends in false with a log line.
 */
#include "networkmanager/SsidScan.h"

#include "core/Logger.h"
#include "networkmanager/NMAccessPoint.h"
#include "networkmanager/NmDBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QRegularExpression>

SsidScan::SsidScan(Logger *logger)
    : m_logger(logger)
{
}

// A plain message rather than a QDBusInterface, whose introspected
// description Qt keeps for good.
bool SsidScan::isVisible(const QString &devicePath, const QString &ssid) const
{
    // Accepts "/" alone or parts such as "/a/b_1"; an empty string, a doubled slash or a trailing
    // slash is refused before a message is built.
    static const QRegularExpression objectPath(QStringLiteral("^/([A-Za-z0-9_]+(/[A-Za-z0-9_]+)*)?$"));
    if (!objectPath.match(devicePath).hasMatch()) {
        log(QStringLiteral("Query is not valid."));
        return false;
    }
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        NmDBus::NmService, devicePath, QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
        QStringLiteral("GetAccessPoints")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log(QStringLiteral("Didn't get an expected response from GetAccessPoints().  Will only configure.  (Type : ")
            + QString::number(reply.type()) + QStringLiteral(")\n"));
        if (reply.type() == QDBusMessage::ErrorMessage)
            log(QStringLiteral("Error was : ") + reply.errorMessage());
        return false;
    }

    log(QStringLiteral("Looking for SSID : ") + ssid);
    const QList<QDBusObjectPath> accessPoints =
        reply.arguments().isEmpty() ? QList<QDBusObjectPath>()
                                    : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    bool seen = false;
    for (const QDBusObjectPath &path : accessPoints) {
        NMAccessPoint accessPoint(NmDBus::NmService, path.path(), QDBusConnection::systemBus());
        const QByteArray ssidBytes = accessPoint.property("Ssid").toByteArray();
        log(QStringLiteral("SSID name : ") + QString::fromLatin1(ssidBytes));
        if (namesNetwork(ssidBytes, ssid))
            seen = true;
    }
    return seen;
}

bool SsidScan::namesNetwork(QByteArray ssidBytes, const QString &ssid)
{
    const qsizetype nul = ssidBytes.indexOf('\0');
    // Works on the by-value copy: "lab\0\0" becomes "lab", while indexOf gives -1 without a NUL
    // and all bytes stay.
    if (nul >= 0)
        ssidBytes.truncate(nul);
    return ssid == QString::fromLatin1(ssidBytes);
}

void SsidScan::log(const QString &text) const
{
    logTo(m_logger, text);
}
