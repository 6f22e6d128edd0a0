#pragma once

#include <QString>

// One network adapter of the inventory, as the hardware lister describes it,
// with the wireless capabilities the machine description adds.
class NicRecord
{
public:
    QString getMac() const { return m_mac; }

    QString m_description;
    QString m_vendor;
    QString m_interface;
    QString m_mac;
    QString m_driver;
    QString m_driverVersion;
    bool m_wireless = false;
    // Bit sets as the enrollment server reads them: encryption 4 WEP-40,
    // 8 WEP-104, 16 TKIP, 32 CCMP; authentication 1 open, 4 WPA, 8 WPA2;
    // radio modes 1 a, 2 b, 4 g, 8 n.
    quint32 m_encryptionCaps = 0;
    quint32 m_authCaps = 0;
    quint32 m_phyModes = 0;
};

// The <Nic> element of one adapter for the enrollment server. Texts are
// XML-escaped so that a product name with "&" or "<" keeps the message well-formed.
QString nicRecordXml(const NicRecord &record);
