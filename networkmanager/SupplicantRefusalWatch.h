#pragma once

#include <QObject>
#include <QString>

// Tells when the system's wpa_supplicant reports an 802.1X authentication it
// lost (its EAP signal: "completion", "failure"). NetworkManager says nothing
// of a refused password until its own authentication time-out has run out
// (25 s by default), while the supplicant refuses the network from the
// refusal on; only the supplicant itself tells the moment.
//
// Only the owner of the supplicant's bus name is heard, from any of its
// interfaces: the wizard activates one connection at a time.
class SupplicantRefusalWatch : public QObject
{
    Q_OBJECT

public:
    explicit SupplicantRefusalWatch(QObject *parent);
    ~SupplicantRefusalWatch() override;

signals:
    void refused();

private slots:
    void eapEvent(const QString &status, const QString &parameter);
};
