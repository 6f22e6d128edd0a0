#include "desktop/FirefoxProfileList.h"

#include "core/Logger.h"
#include "core/WorkingFile.h"
#include "core/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines are read as the browser's own tools write them, at most 1023 bytes at
// a time: a longer line is handled as several.
constexpr qint64 LineBufferSize = 1024;

const QByteArray ProxyTypeKey = QByteArrayLiteral("network.proxy.type");
const QByteArray ProfileHeader = QByteArrayLiteral("[Profile");
const QByteArray PathKey = QByteArrayLiteral("Path=");

QByteArray proxyTypeLine(int type)
{
    return QByteArrayLiteral("user_pref(\"network.proxy.type\", ") + QByteArray::number(type) + ");\n";
}

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// Opens a regular file for reading without following a link at its name: a
// preferences file linked to another file (one only root may read) is never
// read, nor copied into the user's profile.
bool openRegularFile(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

QString FirefoxProfileList::defaultWorkingFile()
{
    return WorkingFolder::forRun().filePath(QStringLiteral("bhb_ff_profile.tmp"));
}

FirefoxProfileList::FirefoxProfileList(Logger *logger, const QString &workingFile)
    : m_workingFile(workingFile),
      m_logger(logger)
{
    setBaseDir();
    readProfiles();
}

void FirefoxProfileList::setBaseDir()
{
    m_baseDir = QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.mozilla/firefox");
}

QString FirefoxProfileList::prefsPath(const QString &profile) const
{
    return m_baseDir + QLatin1Char('/') + profile + QStringLiteral("/prefs.js");
}

// Only "Path=" lines count, from the first profile section on; every path is
// taken relative to the base directory, whatever "IsRelative" says.
void FirefoxProfileList::readProfiles()
{
    m_profiles.clear();
    const QString path = m_baseDir + QStringLiteral("/profiles.ini");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_logger->log(QStringLiteral("Unable to open the profile at : ") + path
                      + QStringLiteral("  (The profile list will be empty!)"));
        return;
    }

    bool inProfiles = false;
    QString name;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(LineBufferSize);
        if (line.startsWith(ProfileHeader)) {
            inProfiles = true;
            name = text(line.mid(1, line.size() - 3));
            m_logger->log(QStringLiteral("Found profile '") + name + QStringLiteral("'."));
        } else if (inProfiles && line.startsWith(PathKey)) {
            QByteArray profile = line.mid(PathKey.size());
            profile.replace('\n', QByteArray()).replace('\r', QByteArray());
            const QString profilePath = QFile::decodeName(profile);
            if (!insideBaseDir(profilePath)) {
                m_logger->log(QStringLiteral("Profile '") + name + QStringLiteral("' at '") + profilePath
                              + QStringLiteral("' lies outside of ") + m_baseDir + QStringLiteral("; it is left alone."));
                continue;
            }
            m_logger->log(QStringLiteral("Profile '") + name + QStringLiteral("' can be found in '") + profilePath
                          + QStringLiteral("'."));
            m_profiles.append(profilePath);
        }
    }
}

// Both as written ("../..") and as the file system resolves it (a profile
// folder that is a link): a profile elsewhere is not the browser's to change.
// A profile folder that does not exist yet resolves to nothing and is kept;
// its preferences simply cannot be read.
bool FirefoxProfileList::insideBaseDir(const QString &profile) const
{
    const auto within = [](const QString &path, const QString &folder) {
        return (path + QLatin1Char('/')).startsWith(folder + QLatin1Char('/'));
    };
    const QString joined = m_baseDir + QLatin1Char('/') + profile;
    if (!within(QDir::cleanPath(joined), QDir::cleanPath(m_baseDir)))
        return false;
    const QString resolved = QFileInfo(joined).canonicalFilePath();
    return resolved.isEmpty() || within(resolved, QFileInfo(m_baseDir).canonicalFilePath());
}

int FirefoxProfileList::getProxySetting(const QString &prefsPath)
{
    if (prefsPath.isEmpty()) {
        m_logger->log(QStringLiteral("There was no filename specified in the getProxySetting() call!"));
        return Unreadable;
    }
    QFile file;
    if (!openRegularFile(file, prefsPath)) {
        m_logger->log(QStringLiteral("Unable to open '") + prefsPath + QStringLiteral("' for reading!"));
        return Unreadable;
    }

    QByteArray line;
    while (!file.atEnd() && !line.contains(ProxyTypeKey))
        line = file.readLine(LineBufferSize);
    if (!line.contains(ProxyTypeKey))
        return NoProxyType;

    m_logger->log(QStringLiteral("Found : ") + text(line));
    // The first run of digits is the value; one at the very start of the line
    // cannot be the value of a preference call.
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = digits.match(text(line));
    if (!match.hasMatch() || match.capturedStart(1) == 0) {
        m_logger->log(QStringLiteral("Found the proxy type line in ") + prefsPath
                      + QStringLiteral(", but we couldn't parse it!"));
        return Unreadable;
    }
    const QString number = match.captured(1);
    m_logger->log(QStringLiteral("Found proxy type : ") + number);
    bool ok = false;
    const int type = number.toInt(&ok, 10);
    if (!ok) {
        m_logger->log(QStringLiteral("Unable to convert '") + number + QStringLiteral("' to an integer!"));
        return Unreadable;
    }
    return type;
}

void FirefoxProfileList::setProxySetting(const QString &prefsPath, int type)
{
    if (!copyWithProxyType(prefsPath, type))
        return;
    // The mode was set on the new file while it was open; a failed move
    // leaves the old file exactly as it was, mode included.
    if (!moveIntoPlace(prefsPath))
        m_logger->log(QStringLiteral("Unable to rename the temporary file to the original file name!"));
}

// Writes the new preferences into the working file. False, with the old file
// untouched, when either file cannot be opened or the copy is incomplete.
bool FirefoxProfileList::copyWithProxyType(const QString &prefsPath, int type)
{
    QFile source;
    if (!openRegularFile(source, prefsPath)) {
        m_logger->log(QStringLiteral("Unable to open source file ") + prefsPath + QStringLiteral("."));
        return false;
    }

    // Created afresh, never through a link at its name (see WorkingFile).
    WorkingFile target(m_workingFile);
    if (!target.create()) {
        m_logger->log(QStringLiteral("Unable to create temporary file needed to convert the Firefox proxy settings!"));
        return false;
    }

    bool found = false;
    bool written = true;
    while (!source.atEnd() && written) {
        const QByteArray line = source.readLine(LineBufferSize);
        if (!line.contains(ProxyTypeKey)) {
            written = target.write(line);
            continue;
        }
        found = true;
        if (type >= 0) {
            m_logger->log(QStringLiteral("Found proxy type line.  Setting to ") + QString::number(type));
            written = target.write(proxyTypeLine(type));
        }
    }
    if (!found && type >= 0 && written) {
        m_logger->log(QStringLiteral("No proxy type line found.  Appending one.."));
        written = target.write(proxyTypeLine(type));
    }
    if (written && !target.setMode(0644))
        m_logger->log(QStringLiteral("Failed to chmod() '") + prefsPath + QStringLiteral("' back to read only!"));
    written = target.close() && written && source.error() == QFileDevice::NoError;
    if (!written) {
        // A short copy must never replace the user's preferences.
        m_logger->log(QStringLiteral("Unable to write the temporary file needed to convert the Firefox proxy settings!"));
        target.remove();
        return false;
    }
    return true;
}

// Renaming replaces the preferences in one step, and replaces a link at the
// name instead of writing through it. Across file systems it cannot: the
// content then goes into a new file beside the preferences, given its mode
// while open and renamed over them, so the old file stays whole until the new
// one is.
bool FirefoxProfileList::moveIntoPlace(const QString &prefsPath)
{
    const QByteArray workingPath = QFile::encodeName(m_workingFile);
    if (::rename(workingPath.constData(), QFile::encodeName(prefsPath).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;

    // Not QSaveFile: it writes to the target of a link at the name.
    QFile working(m_workingFile);
    QTemporaryFile sibling(prefsPath + QStringLiteral(".XXXXXX"));
    if (!working.open(QIODevice::ReadOnly) || !sibling.open() || ::fchmod(sibling.handle(), 0644) != 0)
        return false;
    const QByteArray content = working.readAll();
    if (working.error() != QFileDevice::NoError || sibling.write(content) != content.size() || !sibling.flush()
        || ::rename(QFile::encodeName(sibling.fileName()).constData(), QFile::encodeName(prefsPath).constData()) != 0)
        return false;
    sibling.setAutoRemove(false);
    WorkingFile(m_workingFile).remove();
    return true;
}

bool FirefoxProfileList::checkAllProxySettings(int type)
{
    for (const QString &profile : std::as_const(m_profiles)) {
        if (getProxySetting(prefsPath(profile)) != type)
            return false;
    }
    return true;
}

void FirefoxProfileList::setAllProxySettings(int type)
{
    for (const QString &profile : std::as_const(m_profiles)) {
        setProxySetting(prefsPath(profile), type);
        m_logger->log(QStringLiteral("Set '") + profile + QStringLiteral("' to type ") + QString::number(type)
                      + QStringLiteral("."));
    }
}
