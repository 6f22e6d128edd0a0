#include "server/CreateTroubleTicket.h"

#include "core/AlternateSignalStack.h"
#include "core/CommandCapture.h"
#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "core/MaskedSpans.h"
#include "core/config/Configuration.h"
#include "server/MaskedConfigCopy.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

const QString SecretLabel = QStringLiteral("[Password Removed]");

QByteArray flag(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

QByteArray line(const QString &text)
{
    return text.toUtf8() + '\n';
}

} // namespace

CreateTroubleTicket::CreateTroubleTicket(Configuration *config, XMLConfigParser *, Logger *logger)
    : m_config(config), m_logger(logger), m_session(config->snapshot())
{
}

QString CreateTroubleTicket::supportFilePath()
{
    return QDir::home().filePath(QString::fromLatin1(SupportFileName));
}

void CreateTroubleTicket::run()
{
    const AlternateSignalStack signalStack;
    QByteArray content = writeLogData();
    content += writeConfigurationDump();
    content += dumpInterfaces();
    content += dumpNetstat();
    content += dumpRoutes();
    content += dumpDmesg();
    content += dumpIwlist();
    content += dumpProcesses();
    content += dumpUname();
    content += dumpBrowser();
    m_written = assembleSupportFile(content);
}

// The log's lines already carry labels in place of its secrets.
QByteArray CreateTroubleTicket::writeLogData() const
{
    QByteArray data = " ------ Log file data ---------- \n---------------------------------\n";
    for (const QString &logLine : m_logger->getLines())
        data += line(logLine);
    data += "------- Log file data ends ------------\n\n\n";
    return data;
}

QByteArray CreateTroubleTicket::writeConfigurationDump() const
{
    const Configuration::Snapshot &s = m_session;
    QByteArray data = " ----- Config Class Data ----- \n-------------------------------\n";
    data += "  Wired Interface Names :\n";
    for (const QString &name : m_config->getInterfaceNames(QStringLiteral("1")))
        data += line(name);
    data += "\n\n  Wireless Interface Names :\n";
    for (const QString &name : m_config->getInterfaceNames(QStringLiteral("2")))
        data += line(name);
    data += "\n\n";
    data += line(QStringLiteral("Computer Name : ") + s.computerName);
    data += line(QStringLiteral("Interface in use path : ") + s.devicePath);
    data += line(QStringLiteral("Interface type : ") + s.interfaceType);
    data += line(QStringLiteral("Username : ") + s.userName);
    data += line(QStringLiteral("Connection object path : ") + s.connectionPath);
    data += line(QStringLiteral("OS Version : ") + s.osVersion);
    data += line(QStringLiteral("OS Name : ") + s.osName);
    data += line(QStringLiteral("Warning String : ") + s.connectedWarning);
    data += "Show warning : " + flag(s.validationSkipped) + '\n';
    data += "DHCP attempts : " + QByteArray::number(s.ipRetryCount) + '\n';
    data += "Doing PSK : " + flag(s.usesPsk) + '\n';
    data += "Updating Creds : " + flag(s.updateCredentialsOnly) + '\n';
    data += "Showing Hidden Networks : " + flag(s.showHiddenNetworks) + '\n';
    data += line(QStringLiteral("SSID : ") + s.ssid);
    data += line(QStringLiteral("Hostname : ") + s.computerName);
    data += "------- Config Class Data Ends ---------\n\n\n";
    return scrub(data);
}

QByteArray CreateTroubleTicket::dumpInterfaces() const
{
    return section(QStringLiteral("Interface"), QStringLiteral("Interface"), capture({{"ifconfig", "-a"}}));
}

QByteArray CreateTroubleTicket::dumpNetstat() const
{
    return section(QStringLiteral("Netstat"), QStringLiteral("Netstat"), capture({{"netstat", "-a"}}));
}

QByteArray CreateTroubleTicket::dumpRoutes() const
{
    return section(QStringLiteral("Netstat"), QStringLiteral("Netstat"), capture({{"netstat", "-r"}}));
}

QByteArray CreateTroubleTicket::dumpDmesg() const
{
    return section(QStringLiteral("Dmesg"), QStringLiteral("Dmesg"), capture({{"dmesg"}}));
}

QByteArray CreateTroubleTicket::dumpIwlist() const
{
    return section(QStringLiteral("iwlist scan"), QStringLiteral("iwlist"), capture({{"iwlist", "scan"}}));
}

QByteArray CreateTroubleTicket::dumpProcesses() const
{
    return section(QStringLiteral("ps"), QStringLiteral("ps"), capture({{"ps", "xauf"}}));
}

QByteArray CreateTroubleTicket::dumpUname() const
{
    return section(QStringLiteral("uname"), QStringLiteral("uname"), capture({{"uname", "-a"}}));
}

// The default handler of web pages, then where firefox is; either may be missing.
QByteArray CreateTroubleTicket::dumpBrowser() const
{
    return section(QStringLiteral("Browser"), QStringLiteral("Browser"),
                   capture({{"xdg-mime", "query", "default", "text/html"}, {"which", "firefox"}}));
}

// The support file is replaced only when it is complete, by a new file of the
// owner alone renamed over the old one (see HomeFolder), which replaces
// whatever lies at the name instead of writing through it. Run as root for
// another user's home, the file is that user's: it is theirs to send. The
// configuration file of the current directory follows with its secrets
// masked (left out when missing or unreadable).
bool CreateTroubleTicket::assembleSupportFile(const QByteArray &content) const
{
    QByteArray all = content;
    QFile config(QDir::current().filePath(QStringLiteral("network_config.xml")));
    if (config.open(QIODevice::ReadOnly)) {
        const QByteArray masked = maskedConfiguration(config.readAll());
        if (masked.isEmpty())
            m_logger->log(QStringLiteral("The configuration file could not be read; it is left out of the support "
                                         "file."));
        all += masked;
    }
    const HomeFolder home = HomeFolder::home(m_logger);
    if (home.replace(QString::fromLatin1(SupportFileName), all, S_IRUSR | S_IWUSR, HomeFolder::Owner::Home)
        != HomeFolder::Write::Done) {
        m_logger->log(QStringLiteral("Unable to write the support file '%1'.").arg(supportFilePath()));
        return false;
    }
    return true;
}

QByteArray CreateTroubleTicket::maskedConfiguration(const QByteArray &text)
{
    return MaskedConfigCopy::write(text, SecretLabel);
}

// Standard error is not captured; a command that cannot be started leaves
// nothing.
QByteArray CreateTroubleTicket::capture(const QList<QStringList> &commands) const
{
    QByteArray all;
    for (const QStringList &command : commands) {
        QByteArray output;
        CommandCapture::run(command.first(), command.mid(1), CommandCapture::ErrorOutput::Inherit, &output);
        all += output;
    }
    return scrub(all);
}

QByteArray CreateTroubleTicket::section(const QString &heading, const QString &closing, const QByteArray &output)
{
    return line(QStringLiteral(" ------- ") + heading + QStringLiteral(" Data ----- "))
        + QByteArray(30, '-') + '\n' + output
        + line(QStringLiteral("------- ") + closing + QStringLiteral(" Data Ends -------------"));
}

// A process started with "-password" (another run of the wizard, a script
// handed the user's password) shows the value on its command line even when
// the log does not know it. The wizard reads the argument after every
// "-password" as a value, even one that is itself "-password", so each such
// argument is masked; an empty one (the wizard blanks its own) shows as
// nothing, and nothing on a later line is taken for it.
QByteArray CreateTroubleTicket::scrub(const QByteArray &text) const
{
    return maskPasswordArguments(m_logger->maskSecrets(QString::fromUtf8(text))).toUtf8();
}

QString CreateTroubleTicket::maskPasswordArguments(const QString &text)
{
    static const QRegularExpression passwordValue(QStringLiteral("(?<!\\S)-password(?= (\\S+))"));
    QList<MaskedSpan> values;
    for (auto it = passwordValue.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.append({match.capturedStart(1), match.capturedEnd(1), QStringLiteral("[User Password]")});
    }
    return replaceMaskedSpans(text, values);
}
