#include "server/CreateTroubleTicket.h"

#include "core/CommandCapture.h"
#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "networkmanager/settings/SettingFactory.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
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

struct Span
{
    qsizetype start;
    qsizetype end;
};

// The general entities that a piece of the file's text refers to (&name;):
// character references and the five predefined entities aside.
QStringList entityReferences(QStringView raw)
{
    static const QRegularExpression reference(QStringLiteral("&([^#;&\\s][^;&\\s]*);"));
    static const QStringList predefined{QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"),
                                        QStringLiteral("quot"), QStringLiteral("apos")};
    QStringList names;
    for (auto it = reference.globalMatch(raw.toString()); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!predefined.contains(name))
            names.append(name);
    }
    return names;
}

// The values of the named entities as the file declares them, and of the
// entities those values refer to in turn.
QStringList entityValues(QStringList names, const QHash<QString, QString> &declared)
{
    QStringList values;
    QStringList seen;
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (seen.contains(name) || !declared.contains(name))
            continue;
        seen.append(name);
        values.append(declared.value(name));
        names += entityReferences(declared.value(name));
    }
    return values;
}

// Every place where one of the secrets stands in the text, as read and as
// XML would escape it.
void addOccurrences(const QString &text, const QStringList &secrets, QList<Span> &spans)
{
    for (const QString &secret : secrets) {
        for (const QString &form : {secret, secret.toHtmlEscaped()}) {
            if (form.isEmpty())
                continue;
            for (qsizetype at = text.indexOf(form); at >= 0; at = text.indexOf(form, at + 1))
                spans.append({at, at + form.size()});
        }
    }
}

// Each stretch covered by one or more spans becomes one label, so a secret
// that contains another (or overlaps it) leaves no part of either behind.
QString replaceSpans(const QString &text, QList<Span> spans, const QString &label)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QList<Span> merged;
    for (const Span &span : std::as_const(spans)) {
        if (!merged.isEmpty() && span.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, span.end);
        else
            merged.append(span);
    }
    QString result;
    qsizetype copied = 0;
    for (const Span &span : std::as_const(merged)) {
        result += QStringView(text).mid(copied, span.start - copied);
        result += label;
        copied = span.end;
    }
    result += QStringView(text).mid(copied);
    return result;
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
// whatever lies at the name instead of writing through it. The configuration
// file of the current directory follows with its secrets masked (left out
// when missing or unreadable).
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
    if (home.replace(QString::fromLatin1(SupportFileName), all, S_IRUSR | S_IWUSR) != HomeFolder::Write::Done) {
        m_logger->log(QStringLiteral("Unable to write the support file '%1'.").arg(supportFilePath()));
        return false;
    }
    return true;
}

// The secrets are what the worker reads as secrets: the additional value of
// every setting whose id (parsed as the worker parses it) names a secret, and
// every preset password. Each is masked where the reader found it (however it
// is written there: escaped, in CDATA, through entities), and then wherever
// its value stands anywhere else in the file, the entities it was given
// through included, so that no copy of it is left in clear.
QByteArray CreateTroubleTicket::maskedConfiguration(const QByteArray &text)
{
    const QString original = QString::fromUtf8(text);
    QXmlStreamReader reader(original);
    QList<Span> spans;
    QStringList secrets;
    QStringList references;
    QHash<QString, QString> entities;
    QList<bool> holdsSecret; // per open element: a setting whose additional value is a secret
    qint64 start = -1;
    qsizetype secretDepth = -1;
    QString value;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD()) {
            for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
                entities.insert(entity.name().toString(), entity.value().toString());
        } else if (reader.isStartElement()) {
            const QStringView name = reader.name();
            const bool secretElement = name == QLatin1String("default_password")
                                       || (name == QLatin1String("additional_value") && !holdsSecret.isEmpty()
                                           && holdsSecret.last());
            const std::optional<int> id = name == QLatin1String("setting")
                ? SettingFactory::parseId(reader.attributes().value(QLatin1String("id")).toString())
                : std::nullopt;
            holdsSecret.append(id && SettingFactory::holdsSecret(*id));
            if (start < 0 && secretElement) {
                start = reader.characterOffset();
                secretDepth = holdsSecret.size();
                value.clear();
            }
        } else if (reader.isCharacters() && start >= 0) {
            value += reader.text();
        } else if (reader.isEndElement()) {
            if (start >= 0 && holdsSecret.size() == secretDepth) {
                const qsizetype end = original.lastIndexOf(QLatin1String("</"), reader.characterOffset() - 1);
                if (end > start) {
                    spans.append({start, end});
                    references += entityReferences(QStringView(original).mid(start, end - start));
                }
                secrets.append(value);
                start = -1;
            }
            if (!holdsSecret.isEmpty())
                holdsSecret.removeLast();
        }
    }
    if (reader.hasError())
        return QByteArray();
    secrets += entityValues(references, entities);
    addOccurrences(original, secrets, spans);
    return replaceSpans(original, spans, SecretLabel).toUtf8();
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
    QList<Span> values;
    for (auto it = passwordValue.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.append({match.capturedStart(1), match.capturedEnd(1)});
    }
    return replaceSpans(text, values, QStringLiteral("[User Password]"));
}
