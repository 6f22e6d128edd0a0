#include "networkmanager/SupplicantRefusalWatch.h"

#include <QDBusConnection>

namespace {

const QString SupplicantService = QStringLiteral("fi.w1.wpa_supplicant1");
const QString InterfaceInterface = QStringLiteral("fi.w1.wpa_supplicant1.Interface");
const QString EapSignal = QStringLiteral("EAP");

} // namespace

SupplicantRefusalWatch::SupplicantRefusalWatch(QObject *parent)
    : QObject(parent)
{
    // An empty path matches every interface object of the supplicant.
    QDBusConnection::systemBus().connect(SupplicantService, QString(), InterfaceInterface, EapSignal, this,
                                         SLOT(eapEvent(QString, QString)));
}

SupplicantRefusalWatch::~SupplicantRefusalWatch()
{
    QDBusConnection::systemBus().disconnect(SupplicantService, QString(), InterfaceInterface, EapSignal, this,
                                            SLOT(eapEvent(QString, QString)));
}

void SupplicantRefusalWatch::eapEvent(const QString &status, const QString &parameter)
{
    if (status == QLatin1String("completion") && parameter == QLatin1String("failure"))
        emit refused();
}
