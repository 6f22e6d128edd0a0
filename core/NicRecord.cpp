/*
 * Joins one adapter's fields into a single XML string in a fixed element order, reading only the
 * record passed in.
 */
#include "core/NicRecord.h"

QString nicRecordXml(const NicRecord &record)
{
    // Only the description has a fallback; any other empty text yields an empty element.
    const QString description =
        record.m_description.isEmpty() ? QStringLiteral("Unknown Linux Interface") : record.m_description;

    // Driver stays open here, because the wireless elements belong inside it; the return closes
    // it.
    QString xml = QStringLiteral("<Nic><Id>") + record.m_mac.toHtmlEscaped() + QStringLiteral("</Id><Dc>")
                  + description.toHtmlEscaped() + QStringLiteral("</Dc><Mf>") + record.m_vendor.toHtmlEscaped()
                  + QStringLiteral("</Mf><Tp>") + (record.m_wireless ? QStringLiteral("2") : QStringLiteral("1"))
                  + QStringLiteral("</Tp><Driver><Nm>") + record.m_driver.toHtmlEscaped()
                  + QStringLiteral("</Nm><Vs>") + record.m_driverVersion.toHtmlEscaped() + QStringLiteral("</Vs>");
    // A wired adapter omits these elements, while a wireless one without known capabilities sends
    // 0. The sets go out as decimal sums: TKIP with CCMP, 16 + 32, gives 48.
    if (record.m_wireless) {
        xml += QStringLiteral("<En>") + QString::number(record.m_encryptionCaps) + QStringLiteral("</En><Au>")
               + QString::number(record.m_authCaps) + QStringLiteral("</Au><Py>")
               + QString::number(record.m_phyModes) + QStringLiteral("</Py>");
    }
    return xml + QStringLiteral("</Driver></Nic>");
}
