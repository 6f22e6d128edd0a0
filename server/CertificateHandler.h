#pragma once

#include "core/WorkingFolder.h"

#include <QObject>
#include <QString>

class Logger;

// Makes a new private key and a certificate signing request for the user with
// the openssl command, in the run's private folder, and hands out the texts of
// both. The working files (request configuration, clear-text key, request)
// live only as long as the handler: the destructor removes them. Nothing is
// written under the home, where a link the user placed could lead a run as
// root elsewhere.
class CertificateHandler : public QObject
{
    Q_OBJECT

public:
    explicit CertificateHandler(Logger *logger, const WorkingFolder &folder = WorkingFolder::forRun());
    ~CertificateHandler() override;

    // Makes the key and the request, with the name as the subject's common
    // name ("USER" when empty). A second call on the same handler reuses the
    // first call's files.
    bool generateCsr(const QString &name);
    QString getCsr();
    QString getPrivateKey();

    // Where the working files are: the private folder.
    QString certificateDirectory() const { return m_certDir; }

    // The request configuration for a name. The name is one value of one line:
    // line breaks are dropped and the characters openssl's configuration
    // syntax reads specially are escaped.
    static QString makeCertConfigText(const QString &name);

private:
    bool writeCertConfig(const QString &name);
    bool runOpenSslReq();
    bool checkCsrFiles();
    void removeWorkingFiles();
    QString workingFile(const char *name) const;
    QString readWorkingFile(const char *name, const char *notMadeMessage, const char *unreadableMessage);

    bool m_csrGenerated;
    QString m_certDir;
    Logger *m_logger;
};
