#include "core/OsReleaseInfo.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

// os-release quotes its values the shell way (VERSION_ID="12"); one pair of
// surrounding double or single quotes is removed so the version reads as a number.
QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The whole file, or nothing when it cannot be opened or read. Plain calls:
// every condition of every profile reads the file afresh, and a large
// configuration has thousands of them.
std::optional<QByteArray> readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            bytes.append(block, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (got < 0)
            return std::nullopt;
        return bytes;
    }
}

} // namespace

OsReleaseInfo::OsReleaseInfo(Logger *logger) : OsReleaseInfo(logger, Files()) {}

OsReleaseInfo::OsReleaseInfo(Logger *logger, const Files &files)
    : OsReleaseInfo(logger, files.lsbRelease, files.osRelease)
{
}

OsReleaseInfo::OsReleaseInfo(Logger *logger, const QString &lsbReleasePath, const QString &osReleasePath)
    : m_logger(logger)
    , m_lsbReleasePath(lsbReleasePath)
    , m_osReleasePath(osReleasePath)
{
}

bool OsReleaseInfo::read()
{
    return readLsbRelease() || readOsRelease();
}

bool OsReleaseInfo::readLsbRelease()
{
    return readFile(m_lsbReleasePath, {"DISTRIB_ID", "DISTRIB_RELEASE", "DISTRIB_CODENAME"}, false);
}

bool OsReleaseInfo::readOsRelease()
{
    return readFile(m_osReleasePath, {"NAME", "VERSION_ID", "VERSION"}, true);
}

bool OsReleaseInfo::readFile(const QString &path, const Keys &keys, bool unquote)
{
    const std::optional<QByteArray> text = readWhole(path);
    if (!text)
        return false;

    const QList<QByteArray> lines = text->split('\n');
    for (const QByteArray &line : lines) {
        QByteArray key, value;
        if (!splitKeyValue(line, key, value))
            continue;
        if (unquote)
            value = unquoted(value);
        if (key == keys.name)
            m_name = value;
        else if (key == keys.version)
            m_version = value;
        else if (key == keys.codename)
            m_codename = value;
    }
    return true;
}

bool OsReleaseInfo::splitKeyValue(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    key = removeSpaces(line.left(equals));
    value = removeSpaces(line.mid(equals + 1));
    return true;
}

QByteArray OsReleaseInfo::removeSpaces(const QByteArray &text)
{
    QByteArray result = text;
    result.replace(" ", "");
    return result;
}
