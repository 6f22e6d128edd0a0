/*
 * Lists the machine's network adapters from the output of lshw and answers lookups on them by
 * interface name. Construction already runs gather, which passes the captured text to
 * readNetdataFile; parseLine fills the record in m_current line by line, and finishCurrent moves
 * it to m_adapters. The lookups, the digest and the XML read that list as the last gather left it,
 * so after a failed run they work on an empty one.
 */
#include "core/NicData.h"

#include "core/CommandCapture.h"
#include "core/Logger.h"
#include "core/Md5.h"

namespace {

// A MAC address as lshw prints it has six ":"-separated groups.
constexpr int MacGroups = 6;

// Descriptions for adapters the lister names no product for, by the start of
// the interface name, tried in order.
struct Fallback
{
    const char *prefix;
    const char *description;
};
const Fallback Fallbacks[] = {
    {"pan", "Unknown Bluetooth Interface"},
    {"wlan", "Unknown 802.11 Wireless Interface"},
    {"ath", "Unknown Atheros 802.11 Wireless Interface"},
    {"ra", "Unknown RALink 802.11 Wireless Interface"},
    {"eth", "Unknown Ethernet-like Interface"},
};

// Each letter has its own bit, so the sum tells the modes apart: "bgn" gives 2 + 4 + 8 = 14. Other
// letters add nothing.
quint32 phyModesOf(const QString &radioLetters)
{
    quint32 modes = 0;
    for (const QChar letter : radioLetters) {
        if (letter == QLatin1Char('a'))
            modes += 1;
        else if (letter == QLatin1Char('b'))
            modes += 2;
        else if (letter == QLatin1Char('g'))
            modes += 4;
        else if (letter == QLatin1Char('n'))
            modes += 8;
    }
    return modes;
}

} // namespace

NicData::NicData(Logger *logger) : m_logger(logger)
{
    gather();
}

NicData::~NicData() = default;

// Every call reads the adapters afresh; what an earlier call found is dropped.
void NicData::gather()
{
    m_adapters.clear();
    m_current.reset();
    QByteArray output;
    if (!CommandCapture::run(QStringLiteral("lshw"), {QStringLiteral("-C"), QStringLiteral("network")},
                             CommandCapture::ErrorOutput::Discard, &output)) {
        m_logger->log(QStringLiteral("Unable to get NIC data list."));
        return;
    }
    readNetdataFile(output);
}

void NicData::readNetdataFile(const QByteArray &output)
{
    for (const QByteArray &line : CommandCapture::splitLines(output))
        parseLine(line);
    // A record is otherwise closed by the next heading, which the last adapter does not have.
    finishCurrent();
}

void NicData::finishCurrent()
{
    // Nothing is open at the first heading or after output without adapters, and then no empty
    // record is added.
    if (m_current)
        m_adapters.append(*m_current);
    m_current.reset();
}

void NicData::parseLine(const QByteArray &bytes)
{
    const QString line = QString::fromLatin1(bytes);
    // Tested before the split, since a bare "*-network" has no colon and would be dropped below.
    // The prefix also takes numbered headings such as "*-network:0".
    if (line.trimmed().startsWith(QLatin1String("*-network"))) {
        finishCurrent();
        m_current = std::make_unique<NicRecord>();
        return;
    }

    const QStringList parts = line.split(QLatin1Char(':'));
    // Lines ahead of the first heading have no record to go into and are skipped.
    if (parts.size() < 2 || !m_current)
        return;
    const QString key = parts.at(0).trimmed();
    const QString value = parts.at(1).trimmed();

    if (key == QLatin1String("product")) {
        m_current->m_description = value;
    } else if (key == QLatin1String("vendor")) {
        m_current->m_vendor = value;
    } else if (key == QLatin1String("serial")) {
        // The split also cut the address at its colons, so value holds only its first group; the
        // six parts after the key are joined again.
        m_current->m_mac = parts.mid(1, MacGroups).join(QLatin1Char(':')).trimmed();
    } else if (key == QLatin1String("logical name")) {
        m_current->m_interface = value;
        // A product read earlier is kept, and one read later overwrites the fallback, so the order
        // of the two lines does not matter.
        if (m_current->m_description.isEmpty()) {
            for (const Fallback &fallback : Fallbacks) {
                if (value.startsWith(QLatin1String(fallback.prefix))) {
                    m_current->m_description = QLatin1String(fallback.description);
                    break;
                }
            }
        }
    } else if (key == QLatin1String("configuration")) {
        parseConfiguration(value);
    }
}

// A value such as "driver=iwlwifi driverversion=6.1 wireless=IEEE 802.11abgn":
// the blank inside the wireless entry makes "802.11abgn" a token of its own.
void NicData::parseConfiguration(const QString &value)
{
    if (!m_current)
        return;
    for (const QString &token : value.split(QLatin1Char(' '))) {
        const QStringList entry = token.split(QLatin1Char('='));
        if (entry.size() >= 2) {
            if (entry.at(0) == QLatin1String("driver"))
                m_current->m_driver = entry.at(1);
            else if (entry.at(0) == QLatin1String("driverversion"))
                m_current->m_driverVersion = entry.at(1);
            else if (entry.at(0) == QLatin1String("wireless"))
                m_current->m_wireless = true;
        }
        // This token has no "=", so it is tested outside the block above; dropping the six
        // characters of "802.11" leaves the letters.
        if (token.startsWith(QLatin1String("802.11")))
            m_current->m_phyModes = phyModesOf(token.mid(6));
    }
}

// The addresses are joined in list order with no separator, so the same adapters listed in another
// order give another digest.
QString NicData::getMacDigest() const
{
    QString macs;
    for (const NicRecord &record : m_adapters)
        macs += record.m_mac;
    return QString::fromLatin1(md5Hex(macs.toLatin1()));
}

QString NicData::toXml() const
{
    QString xml;
    for (const NicRecord &record : m_adapters)
        xml += nicRecordXml(record);
    return xml;
}

// The pointer leads into m_adapters, so changes through it reach the stored record, and it must
// not be used after another gather, which clears the list. It is null when no adapter has the
// name.
NicRecord *NicData::findAdapter(const QString &interfaceName)
{
    for (NicRecord &record : m_adapters) {
        if (record.m_interface == interfaceName)
            return &record;
    }
    return nullptr;
}

// Returns a copy, and a default record for an unknown name, which lets getMacAddress go without a
// check.
NicRecord NicData::getAdapter(const QString &interfaceName) const
{
    for (const NicRecord &record : m_adapters) {
        if (record.m_interface == interfaceName)
            return record;
    }
    return NicRecord();
}

QString NicData::getMacAddress(const QString &interfaceName) const
{
    return getAdapter(interfaceName).getMac();
}
