/*
 * Lets tests work on the desktop session's GConf database and keyring by running gconftool-2 and
 * secret-tool as child processes, and by calling the secret service on the session bus to lock the
 * keyring. The GConf functions and the secret lookup share one helper that captures standard
 * output. The label search starts its own process because it needs standard error as well.
 */
#include "support/DesktopSession.h"

#include "core/CommandCapture.h"
#include "core/Logger.h"
#include "desktop/GConfReader.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace DesktopSession {

namespace {

// Returns whatever was captured even when the command fails, so a caller that must tell a failure
// from empty output passes ok.
QByteArray run(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QByteArray output;
    const bool succeeded = CommandCapture::run(program, arguments, CommandCapture::ErrorOutput::Discard, &output);
    if (ok)
        *ok = succeeded;
    return output;
}

QStringList attributeArguments(const QMap<QString, QString> &attributes)
{
    QStringList arguments;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        arguments << it.key() << it.value();
    return arguments;
}

} // namespace

bool active()
{
    const QString buses = qEnvironmentVariable("BH_TEST_BUS_DIR");
    // An empty variable is refused first, as the prefix would otherwise shrink to "/desktop." and
    // no longer tie HOME to the bus directory.
    return !buses.isEmpty() && qEnvironmentVariable("HOME").startsWith(buses + QStringLiteral("/desktop."));
}

QByteArray dumpText(const QString &directory)
{
    return run(QStringLiteral("gconftool-2"), {QStringLiteral("--dump"), directory});
}

GConfEntryList dump(const QString &directory)
{
    // The buffer works directly on this array, so the array has to outlive the parsing.
    QByteArray text = dumpText(directory);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    // The session's own HOME is a temporary directory.
    Logger logger(QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("desktop-session.log")));
    GConfReader reader(&logger);
    reader.parse(&buffer);
    return reader.getEntryList();
}

bool load(const QByteArray &entryFile)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    file.write(entryFile);
    // gconftool-2 opens the file by name from another process, so the bytes must have left this
    // object's write buffer before it starts. The file is deleted when the object goes out of
    // scope, after the run.
    file.flush();
    bool ok = false;
    run(QStringLiteral("gconftool-2"), {QStringLiteral("--load"), file.fileName()}, &ok);
    return ok;
}

bool clear(const QString &directory)
{
    bool ok = false;
    run(QStringLiteral("gconftool-2"), {QStringLiteral("--recursive-unset"), directory}, &ok);
    return ok;
}

QByteArray lookupSecret(const QMap<QString, QString> &attributes)
{
    return run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributeArguments(attributes));
}

QStringList searchLabels(const QMap<QString, QString> &attributes)
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"),
                  QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributeArguments(attributes));
    // Waits without a time limit, so both channels are complete when they are read.
    process.waitForFinished(-1);
    // secret-tool prints the item's fields on standard error and output alike.
    const QString text = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QStringList labels;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("label = ")))
            labels << line.mid(8);
    // The prefix "label = " is 8 characters long, so "label = Campus" has yielded "Campus".
    return labels;
}

bool lockKeyring()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"))
        << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // An error reply, a reply without arguments and an empty list of locked objects all count as
    // failure.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first()).isEmpty();
}

} // namespace DesktopSession
