#pragma once

#include "core/config/Configuration.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

class Logger;
class XMLConfigParser;

// The support-file worker: writes Brightharbour_Support.txt in the user's
// home directory for the helpdesk, made of the program log, a dump of the
// session state, the output of a fixed set of diagnostic commands and the
// network_config.xml of the current directory, in that order.
//
// Everything passes through the log's masks, and a "-password" value on any
// command line (ps) is replaced as well, so no registered secret reaches the
// file; the configuration file's copy has its pre-shared keys and preset
// passwords replaced. Commands run from argument lists with their output read
// through pipes; nothing is written but the support file, which is readable by
// its owner only and replaces the old one only once it is complete. The
// program may run as root with the user's home: a link at the support file's
// name is replaced, never written through, and the file is the home's owner's.
class CreateTroubleTicket : public QThread
{
    Q_OBJECT

public:
    static constexpr const char *SupportFileName = "Brightharbour_Support.txt";

    // Takes the session values now, on the caller's thread, so that the worker
    // never reads the session state while the GUI or the settings worker
    // changes it. The parser is not read.
    CreateTroubleTicket(Configuration *config, XMLConfigParser *parser, Logger *logger);

    // Where run() writes the support file: the home directory's.
    static QString supportFilePath();

    // After finished(): whether the support file was written.
    bool written() const { return m_written; }

    // A copy of the configuration file with the secrets it holds replaced:
    // the additional value of every setting that holds a secret (its id read
    // as the worker reads it) and every preset password, and every other
    // value that holds one of them (see MaskedConfigCopy). Empty when the
    // text is not XML that can be read to its end, since its secrets could
    // then not all be found.
    static QByteArray maskedConfiguration(const QByteArray &text);

    // The text with the value after every "-password" argument replaced.
    static QString maskPasswordArguments(const QString &text);

protected:
    void run() override;

private:
    QByteArray writeLogData() const;
    QByteArray writeConfigurationDump() const;
    QByteArray dumpInterfaces() const;
    QByteArray dumpNetstat() const;
    QByteArray dumpRoutes() const;
    QByteArray dumpDmesg() const;
    QByteArray dumpIwlist() const;
    QByteArray dumpProcesses() const;
    QByteArray dumpUname() const;
    QByteArray dumpBrowser() const;
    bool assembleSupportFile(const QByteArray &content) const;

    // The output of each command, one after the other, with secrets removed.
    QByteArray capture(const QList<QStringList> &commands) const;
    static QByteArray section(const QString &heading, const QString &closing, const QByteArray &output);
    QByteArray scrub(const QByteArray &text) const;

    Configuration *m_config; // asked only for the interface names
    Logger *m_logger;
    // The session values of the dump, as they were when the worker was made.
    Configuration::Snapshot m_session;
    bool m_written = false;
};
