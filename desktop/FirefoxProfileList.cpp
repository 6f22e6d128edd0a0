#include "desktop/FirefoxProfileList.h"

#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "core/WorkingFile.h"
#include "core/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

HomeFolder FirefoxProfileList::firefoxFolder() const
{
    return HomeFolder::home(m_logger).folder(QStringLiteral(".mozilla/firefox"));
}

HomeFolder FirefoxProfileList::profileFolder(const QString &profile) const
{
    return firefoxFolder().folder(profile);
}

// Only "Path=" lines count, from the first profile section on; every path is
// taken relative to the base directory, whatever "IsRelative" says.
void FirefoxProfileList::readProfiles()
{
    m_profiles.clear();
    m_listRefused = false;
    const QString path = m_baseDir + QStringLiteral("/profiles.ini");
    QFile file;
    HomeFolder::Failure failure = HomeFolder::Failure::None;
    if (!firefoxFolder().openForReading(QStringLiteral("profiles.ini"), file, &failure)) {
        m_listRefused = failure == HomeFolder::Failure::Refused;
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

// As written ("../.."): a profile elsewhere is not the browser's to change. A
// link on the way is refused each time the profile is used.
bool FirefoxProfileList::insideBaseDir(const QString &profile) const
{
    const QString base = QDir::cleanPath(m_baseDir) + QLatin1Char('/');
    return (QDir::cleanPath(m_baseDir + QLatin1Char('/') + profile) + QLatin1Char('/')).startsWith(base);
}

int FirefoxProfileList::getProxySetting(const QString &profile)
{
    const QString prefsPath = this->prefsPath(profile);
    QFile file;
    if (!profileFolder(profile).openForReading(QStringLiteral("prefs.js"), file)) {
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

// The profile's folder is held from the read to the rename: one swapped for
// a link meanwhile is not the one written to.
void FirefoxProfileList::setProxySetting(const QString &profile, int type)
{
    const QString prefsPath = this->prefsPath(profile);
    const HomeFolder folder = profileFolder(profile);
    QFile source;
    if (!folder.openForReading(QStringLiteral("prefs.js"), source)) {
        m_logger->log(QStringLiteral("Unable to open source file ") + prefsPath + QStringLiteral("."));
        return;
    }
    if (!copyWithProxyType(source, type))
        return;
    // A failed move leaves the old file exactly as it was, mode included.
    if (!moveIntoPlace(folder))
        m_logger->log(QStringLiteral("Unable to rename the temporary file to the original file name!"));
}

// Writes the new preferences into the working file. False, with the old file
// untouched, when the working file cannot be made or the copy is incomplete.
bool FirefoxProfileList::copyWithProxyType(QFile &source, int type)
{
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
    written = target.close() && written && source.error() == QFileDevice::NoError;
    if (!written) {
        // A short copy must never replace the user's preferences.
        m_logger->log(QStringLiteral("Unable to write the temporary file needed to convert the Firefox proxy settings!"));
        target.remove();
        return false;
    }
    return true;
}

// The new preferences replace the old in one step, beside them in the
// profile's folder. They stay the user's, and no more open than they were:
// Firefox keeps them readable by the user alone.
bool FirefoxProfileList::moveIntoPlace(const HomeFolder &profile)
{
    QFile working(m_workingFile);
    if (!working.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = working.readAll();
    working.close();
    if (working.error() != QFileDevice::NoError
        || profile.replace(QStringLiteral("prefs.js"), content, 0644, HomeFolder::Owner::Kept)
               != HomeFolder::Write::Done)
        return false;
    WorkingFile(m_workingFile).remove();
    return true;
}

bool FirefoxProfileList::checkAllProxySettings(int type)
{
    if (m_listRefused)
        return false;
    for (const QString &profile : std::as_const(m_profiles)) {
        if (getProxySetting(profile) != type)
            return false;
    }
    return true;
}

void FirefoxProfileList::setAllProxySettings(int type)
{
    for (const QString &profile : std::as_const(m_profiles)) {
        setProxySetting(profile, type);
        m_logger->log(QStringLiteral("Set '") + profile + QStringLiteral("' to type ") + QString::number(type)
                      + QStringLiteral("."));
    }
}
