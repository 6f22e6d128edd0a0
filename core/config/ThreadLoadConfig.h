#pragma once

#include "core/config/XMLConfigParser.h"

#include <QString>
#include <QThread>

class Configuration;
class Logger;

// The worker of the first wizard page: refreshes the machine description on a
// second thread while it reads network_config.xml from the application's
// directory into the document, verifies its checksum, counts the networks
// that apply to this machine and are not hidden, and when exactly one does,
// selects it and routes it to the next page (RoutingRule). It finishes when
// both are done; results are read after finished().
class ThreadLoadConfig : public QThread
{
    Q_OBJECT

public:
    // Error codes.
    static constexpr int NoError = 0;
    static constexpr int UnreadableFile = -1;    // missing or not a valid configuration
    static constexpr int NoApplicableNetwork = -2; // none applies that is not hidden

    ThreadLoadConfig(XMLConfigParser *parser, Configuration *configuration, Logger *logger);
    ~ThreadLoadConfig() override;

    int getNextPage() const { return m_nextPage; }
    int getErrorCode() const { return m_errorCode; }
    bool getChecksumOk() const { return m_checksumOk; }
    // With UnreadableFile: the folder where network_config.xml was looked
    // for, whether it was there and could be read, and where the reader
    // stopped in it.
    QString getConfigFolder() const { return m_configFolder; }
    bool getConfigFileFound() const { return m_parser->getParseFileFound(); }
    bool getConfigFileRead() const { return m_parser->getParseFileRead(); }
    qint64 getErrorLine() const { return m_parser->getParseErrorLine(); }
    qint64 getErrorColumn() const { return m_parser->getParseErrorColumn(); }

protected:
    void run() override;

private:
    // Everything but the machine description.
    void load();

    XMLConfigParser *m_parser;       // not owned
    Logger *m_logger;                // not owned
    Configuration *m_configuration; // not owned
    QString m_configFolder;
    int m_nextPage = 0;
    int m_errorCode = NoError;
    bool m_checksumOk = true;
};
