#pragma once

#include "core/OsReleaseInfo.h"
#include "core/config/ConfigOption.h"
#include "core/config/NetworkItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

class Logger;

// The parsed configuration document: the texts of the "network" and "contact"
// elements, the checksum, the network items and the document-level options.
// Filled once by parse(); everybody else reads copies of its records.
class XMLConfigParser : public QObject
{
    Q_OBJECT

public:
    // The profile conditions of the document read the release from
    // releaseFiles (the system's by default).
    explicit XMLConfigParser(Logger *logger, const OsReleaseInfo::Files &releaseFiles = OsReleaseInfo::Files());

    // Reads the file into this document, adding to what it already holds.
    // False (and a log line) when the file is missing, empty, not well-formed
    // or breaks a rule of the format.
    bool parse(const QString &path);
    // After a failed parse: whether the file was there, whether it could be
    // read, and where the reader stopped in it (line and column; 0 when it
    // was not read).
    bool getParseFileFound() const { return m_parseFileFound; }
    bool getParseFileRead() const { return m_parseFileRead; }
    qint64 getParseErrorLine() const { return m_parseErrorLine; }
    qint64 getParseErrorColumn() const { return m_parseErrorColumn; }

    // The checksum computed from the bytes the last parse read (the file is
    // read once for both), and the path they came from. The checksum covers
    // the text the reader took as the content element (core/ConfigChecksum.h);
    // it is empty before a successful parse and when that text cannot vouch
    // for what was read.
    QString getParsedPath() const { return m_parsedPath; }
    QByteArray getParsedFileChecksum() const { return m_parsedFileChecksum; }
    // Whether that checksum's digest was made beside the parse (a large file
    // signed in the usual layout) rather than after it.
    bool getParsedFileChecksumGuessed() const { return m_parsedFileChecksumGuessed; }

    QString getChecksum() const { return m_checksum; }
    void setChecksum(const QString &value) { m_checksum = value; }
    QString getSubnets() const { return m_subnets; }
    void setSubnets(const QString &value) { m_subnets = value; }
    QString getVersion() const { return m_version; }
    void setVersion(const QString &value) { m_version = value; }
    int getGuiFlags() const { return m_guiFlags; }
    void setGuiFlags(int value) { m_guiFlags = value; }
    QString getName() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    QString getWelcomeTitle() const { return m_welcomeTitle; }
    void setWelcomeTitle(const QString &value) { m_welcomeTitle = value; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString &value) { m_description = value; }
    QString getRefreshUrl() const { return m_refreshUrl; }
    void setRefreshUrl(const QString &value) { m_refreshUrl = value; }
    QString getLicensee() const { return m_licensee; }
    void setLicensee(const QString &value) { m_licensee = value; }
    QString getServerAddress() const { return m_serverAddress; }
    void setServerAddress(const QString &value) { m_serverAddress = value; }
    QString getUnsupportedOsMessage() const { return m_unsupportedOsMessage; }
    void setUnsupportedOsMessage(const QString &value) { m_unsupportedOsMessage = value; }
    QString getUnsupportedOsUrl() const { return m_unsupportedOsUrl; }
    void setUnsupportedOsUrl(const QString &value) { m_unsupportedOsUrl = value; }
    QString getContactMessage() const { return m_contactMessage; }
    void setContactMessage(const QString &value) { m_contactMessage = value; }
    QString getContactName() const { return m_contactName; }
    void setContactName(const QString &value) { m_contactName = value; }
    QString getContactEmail() const { return m_contactEmail; }
    void setContactEmail(const QString &value) { m_contactEmail = value; }
    QString getContactPhone() const { return m_contactPhone; }
    void setContactPhone(const QString &value) { m_contactPhone = value; }
    QString getContactUrl() const { return m_contactUrl; }
    void setContactUrl(const QString &value) { m_contactUrl = value; }
    QString getContactIm() const { return m_contactIm; }
    void setContactIm(const QString &value) { m_contactIm = value; }

    OsReleaseInfo::Files getReleaseFiles() const { return m_releaseFiles; }

    int getNetworkItemCount() const { return int(m_networkItems.size()); }
    // An index that names no item (a network not chosen yet, -1) gives an empty
    // item: no profiles, no options, empty texts.
    NetworkItem getNetworkItem(int index) const { return m_networkItems.value(index, NetworkItem(m_logger)); }
    void addNetworkItem(NetworkItem item) { m_networkItems.append(std::move(item)); }
    void addOption(ConfigOption option) { m_options.append(std::move(option)); }
    QString getOptionValue(const QString &id) const { return findOptionValue(m_options, id); }

    // One entry per item, hidden ones included, in document order.
    QStringList getNetworkItemNames() const;
    QStringList getNetworkItemDescriptions() const;
    QList<bool> getNetworkItemHiddenFlags() const;

private:
    QString m_checksum;
    QString m_subnets;
    QString m_version;
    int m_guiFlags = 0;
    QString m_name;
    QString m_welcomeTitle;
    QString m_description;
    QString m_refreshUrl;
    QString m_licensee;
    QString m_serverAddress;
    QString m_unsupportedOsMessage;
    QString m_unsupportedOsUrl;
    QString m_contactMessage;
    QString m_contactName;
    QString m_contactEmail;
    QString m_contactPhone;
    QString m_contactUrl;
    QString m_contactIm;
    QList<NetworkItem> m_networkItems;
    QList<ConfigOption> m_options;
    QString m_parsedPath;
    bool m_parseFileFound = false;
    bool m_parseFileRead = false;
    qint64 m_parseErrorLine = 0;
    qint64 m_parseErrorColumn = 0;
    QByteArray m_parsedFileChecksum;
    bool m_parsedFileChecksumGuessed = false;
    Logger *m_logger; // not owned
    OsReleaseInfo::Files m_releaseFiles;
};
