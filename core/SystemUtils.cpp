/*
 * Reads the desktop session's state from /proc, the temporary directory and NetworkManager on the
 * system bus, and starts the applet when it is missing. Both public process searches run through
 * one private loop, and the applet check builds on the search that accepts other users' processes.
 * Nothing here changes the object after construction, so the operations need no order among
 * themselves. The checksum test does depend on earlier work: the parser passed in must already
 * have parsed its document.
 */
#include "core/SystemUtils.h"

#include "core/ConfigChecksum.h"
#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/LiveConnectionRule.h"
#include "networkmanager/NMActive.h"
#include "networkmanager/NMManager.h"
#include "networkmanager/NetworkManager.h"
#include "networkmanager/NmDBus.h"

#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Separates process directories from the other entries of /proc: "1234" passes, "self" and "12a"
// do not.
bool isAllDigits(const char *name)
{
    // Without this test an empty name would skip the loop and count as a number.
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Whether the process of that /proc directory runs as this program's user
// and is not this program itself. The directory belongs to the process's user.
bool isOwnOtherProcess(const QByteArray &processDir, const char *pid)
{
    struct stat owner;
    // A failed stat usually means the process ended after its directory was listed, so it counts
    // as no match. The comparison uses the effective user, not the real one.
    if (stat(processDir.constData(), &owner) != 0 || owner.st_uid != geteuid())
        return false;
    return QByteArray(pid).toInt() != getpid();
}

} // namespace

SystemUtils::SystemUtils(const Paths &paths)
    : m_paths(paths)
{
}

QString SystemUtils::stripSpecialChars(const QString &text) const
{
    static const QString special = QStringLiteral(":&|;,=\"\\*[]$@!%<>#()");
    QString result;
    result.reserve(text.size());
    // Listed characters are dropped without a replacement, so "a&b;c" becomes "abc". The order of
    // the rest is kept.
    for (const QChar character : text) {
        if (!special.contains(character))
            result.append(character);
    }
    return result;
}

int SystemUtils::findProcessId(const QByteArray &name) const
{
    return findProcess(name, false);
}

int SystemUtils::findOwnProcessId(const QByteArray &name) const
{
    return findProcess(name, true);
}

int SystemUtils::findProcess(const QByteArray &name, bool ownOnly) const
{
    const QByteArray procDir = QFile::encodeName(m_paths.procDir);
    // Closes the directory on each way out, including the return from inside the loop.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(procDir.constData()), closedir);
    if (!dir)
        return 0;

    // readdir order is the directory's own order, which decides among several matches.
    while (const dirent *entry = readdir(dir.get())) {
        if (!isAllDigits(entry->d_name))
            continue;
        const QByteArray processDir = procDir + '/' + entry->d_name;
        if (ownOnly && !isOwnOtherProcess(processDir, entry->d_name))
            continue;
        const QByteArray link = processDir + "/exe";
        char target[256];
        // readlink adds no terminating zero, so the length must accompany the buffer when it is
        // turned into a byte array below.
        const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
        if (length < 0)
            continue; // another user's process, or one that has just ended
        // A substring test on the whole path: "nm-applet" matches "/usr/bin/nm-applet", and still
        // matches when the kernel appends " (deleted)" because the binary was replaced under a
        // running process.
        if (QByteArray(target, length).contains(name))
            return QByteArray(entry->d_name).toInt();
    }
    return 0;
}

void SystemUtils::ensureNmApplet(Logger *logger) const
{
    OsReleaseInfo release(logger, m_paths.lsbRelease, m_paths.osRelease);
    // If the release cannot be read, the system is treated as not being Fedora and the process
    // check goes ahead.
    if (release.read() && release.getName().toLower() == "fedora")
        return;
    if (findProcessId("nm-applet") != 0)
        return;

    logger->log("nm-applet died.  Starting it back up.");
    // Detached: the applet outlives this call and is not waited for.
    if (!QProcess::startDetached(QStringLiteral("nm-applet"), {}))
        logger->log("Couldn't restart nm-applet!");
}

bool SystemUtils::isKeyringValid(Logger *logger) const
{
    const QString user = QString::fromUtf8(qgetenv("USER"));
    logger->log("I am '" + user + "'.");

    // Qt's default listing: files and directories, "." and ".." included, hidden
    // entries left out, sorted by name regardless of case.
    const QDir dir(m_paths.tmpDir, QString(), QDir::Name | QDir::IgnoreCase, QDir::AllEntries);
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        logger->log("Found : " + entry.baseName() + ",  owned by " + entry.owner());
        // baseName() ends at the first dot, so "keyring-ab.tmp" is tested as "keyring-ab". The
        // first entry that passes both tests ends the search.
        if (entry.baseName().startsWith(QLatin1String("keyring")) && entry.owner() == user)
            return true;
    }
    return false;
}

bool SystemUtils::verifyConfigChecksum(const QString &path, XMLConfigParser *parser, Logger *logger) const
{
    // The document parsed from this path already digested the bytes it read.
    QByteArray checksum = parser->getParsedFileChecksum();
    // The parser's digest says nothing about a different file, so that one is read and digested
    // here. The expected value still comes from the parsed document in both cases.
    if (parser->getParsedPath() != path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logger->log(QStringLiteral("Unable to open configuration file for checksuming."));
            return false;
        }
        checksum = computeConfigChecksumOfFile(file.readAll());
    }

    // An empty checksum vouches for nothing, even beside an empty element.
    if (!checksum.isEmpty() && QString::fromLatin1(checksum) == parser->getChecksum())
        return true;
    logger->log(QStringLiteral("Checksum check failed!"));
    return false;
}

ConnectionSettings *SystemUtils::getLiveConnectionSettings(Logger *logger, Configuration *configuration) const
{
    // Reported through qDebug because the logger may itself be the null argument.
    if (!logger || !configuration) {
        qDebug() << "Input data was invalid in getLiveConnectionSettings().";
        return nullptr;
    }

    NetworkManager networkManager(logger);
    NMManager manager(NmDBus::NmService, NmDBus::NmPath, QDBusConnection::systemBus(), nullptr);
    // With no active connections the loop below does not run and the result is null.
    const QList<QDBusObjectPath> active = manager.activeConnections();
    const float osVersion = configuration->getReleaseNumber();
    logger->log("Looking at " + QString::number(active.size()) + " connection(s).");

    const LiveConnectionRule rule(logger);
    for (const QDBusObjectPath &path : active) {
        NMActive connection(NmDBus::NmService, path.path(), QDBusConnection::systemBus(), nullptr);
        QStringList devices;
        for (const QDBusObjectPath &device : connection.devices())
            devices << device.path();
        // The device test comes first, so connections on other devices cost no request for their
        // settings.
        if (!rule.runsOnDevice(devices, configuration->getDevicePath()))
            continue;
        const QString connectionPath = connection.connection().path();
        if (!rule.canAskForSettings(connectionPath))
            continue;
        // A fresh record for each attempt: when reading fails, the partly filled one is freed and
        // the search moves on to the next connection. Only a successful read releases it to the
        // caller, who must delete it.
        auto settings = std::make_unique<ConnectionSettings>();
        if (networkManager.getConnectionSettings(connectionPath, true, settings.get(), osVersion))
            return settings.release();
    }
    return nullptr;
}
