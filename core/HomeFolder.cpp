#include "core/HomeFolder.h"

#include "core/Logger.h"
#include "core/WorkingFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A new name beside the file is taken by someone else only by chance (or on
// purpose, by the home's owner): a few tries are enough.
constexpr int NameAttempts = 16;

QByteArray native(const QString &name)
{
    return QFile::encodeName(name);
}

} // namespace

HomeFolder::HomeFolder(int fd, uid_t owner, gid_t group, const QString &path, Logger *logger)
    : m_fd(fd), m_owner(owner), m_group(group), m_path(path), m_logger(logger)
{
}

HomeFolder HomeFolder::home(Logger *logger)
{
    HomeFolder home(-1, 0, 0, QFile::decodeName(qgetenv("HOME")), logger);
    if (home.m_path.isEmpty()) {
        home.m_failure = Failure::Missing;
        return home;
    }
    // The folders above the home are not its owner's to change, so $HOME
    // itself may pass through a link (a home moved to another disk).
    home.m_fd = ::open(native(home.m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (home.m_fd >= 0 && ::fstat(home.m_fd, &status) == 0) {
        home.m_owner = status.st_uid;
        home.m_group = status.st_gid;
        return home;
    }
    const bool missing = errno == ENOENT;
    return home.failed(missing ? Failure::Missing : Failure::Other, home.m_path);
}

HomeFolder::~HomeFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HomeFolder::HomeFolder(HomeFolder &&other) noexcept
    : m_fd(other.m_fd),
      m_owner(other.m_owner),
      m_group(other.m_group),
      m_path(std::move(other.m_path)),
      m_logger(other.m_logger),
      m_failure(other.m_failure)
{
    other.m_fd = -1;
}

HomeFolder &HomeFolder::operator=(HomeFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_owner = other.m_owner;
        m_group = other.m_group;
        m_path = std::move(other.m_path);
        m_logger = other.m_logger;
        m_failure = other.m_failure;
        other.m_fd = -1;
    }
    return *this;
}

HomeFolder HomeFolder::failed(Failure failure, const QString &path) const
{
    HomeFolder none(-1, m_owner, m_group, path, m_logger);
    none.m_failure = failure;
    return none;
}

HomeFolder HomeFolder::folder(const QString &relativePath, Missing missing) const
{
    if (!isOpen())
        return failed(m_failure, m_path + QLatin1Char('/') + relativePath);
    HomeFolder current(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0), m_owner, m_group, m_path, m_logger);
    if (!current.isOpen())
        return failed(Failure::Other, m_path);
    for (const QString &name : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            logTo(m_logger, QStringLiteral("'%1/..' leads out of its folder; it is not followed.").arg(current.m_path));
            return failed(Failure::Refused, current.m_path + QStringLiteral("/.."));
        }
        current = current.child(name, missing);
        if (!current.isOpen())
            break;
    }
    return current;
}

// One step down. A folder made here, or found, is opened only if it is still
// a folder and not a link when the open happens. One made here is given to
// the home's owner through the open folder, never by name.
HomeFolder HomeFolder::child(const QString &name, Missing missing) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    const bool made = missing == Missing::Create && ::mkdirat(m_fd, native(name).constData(), 0700) == 0;
    if (missing == Missing::Create && !made && errno != EEXIST)
        return failed(Failure::Other, path);
    const int fd = ::openat(m_fd, native(name).constData(), FolderFlags);
    if (fd < 0) {
        Failure failure = Failure::Other;
        logLinkOrFailure(name, &failure);
        return failed(failure, path);
    }
    HomeFolder child(fd, m_owner, m_group, path, m_logger);
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return failed(Failure::Other, path);
    if (made && status.st_uid == ::geteuid() && status.st_uid != m_owner) {
        if (::fchown(fd, m_owner, m_group) != 0)
            return failed(Failure::Other, path);
        status.st_uid = m_owner;
    }
    // Another user's folder in the home could be changed under the program by
    // that user.
    if (status.st_uid != m_owner && status.st_uid != 0) {
        logTo(m_logger, QStringLiteral("'%1' belongs to user %2, who is neither the home's owner nor root; "
                                       "it is not used.")
                            .arg(path)
                            .arg(status.st_uid));
        return failed(Failure::Refused, path);
    }
    return child;
}

QString HomeFolder::realPath() const
{
    if (!isOpen())
        return QString();
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target) || target[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

// Walks the real path down from "/" without following a link, so the folder
// reached is checked to be the one held, not one swapped in on the way.
bool HomeFolder::onlyRootChanges() const
{
    const QByteArray real = native(realPath());
    struct stat held;
    if (real.isEmpty() || ::fstat(m_fd, &held) != 0)
        return false;
    int fd = ::open("/", FolderFlags);
    struct stat status;
    bool rootOnly = fd >= 0;
    for (const QByteArray &name : real.split('/')) {
        if (!rootOnly || name.isEmpty())
            continue;
        rootOnly = ::fstat(fd, &status) == 0 && status.st_uid == 0
                   && ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
        const int next = rootOnly ? ::openat(fd, name.constData(), FolderFlags) : -1;
        ::close(fd);
        fd = next;
        rootOnly = fd >= 0;
    }
    rootOnly = rootOnly && ::fstat(fd, &status) == 0 && status.st_uid == 0
               && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && status.st_dev == held.st_dev
               && status.st_ino == held.st_ino;
    if (fd >= 0)
        ::close(fd);
    return rootOnly;
}

bool HomeFolder::isPlainName(const QString &name) const
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// After a failed open of the name: a link there is refused and said so.
void HomeFolder::logLinkOrFailure(const QString &name, Failure *failure) const
{
    const int error = errno;
    struct stat status;
    if (error == ELOOP
        || (::fstatat(m_fd, native(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))) {
        logTo(m_logger, QStringLiteral("'%1/%2' is a link; it is not followed.").arg(m_path, name));
        *failure = Failure::Refused;
        return;
    }
    *failure = error == ENOENT ? Failure::Missing : Failure::Other;
}

bool HomeFolder::openForReading(const QString &name, QFile &file, Failure *failure) const
{
    Failure why = isOpen() ? Failure::Other : m_failure;
    if (isOpen() && isPlainName(name)) {
        // Not blocking: a pipe at the name would otherwise hold the open.
        const int fd = ::openat(m_fd, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        if (fd < 0)
            logLinkOrFailure(name, &why);
        else if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            why = Failure::None;
        else
            ::close(fd);
    }
    if (failure)
        *failure = why;
    return why == Failure::None;
}

HomeFolder::Write HomeFolder::replace(const QString &name, const QByteArray &content, mode_t mode,
                                      Owner owner) const
{
    if (!isOpen() || !isPlainName(name))
        return Write::NotCreated;
    const QByteArray target = native(name);
    struct stat old;
    const bool exists = ::fstatat(m_fd, target.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Write::NotCreated;
    const bool replacesFile = exists && S_ISREG(old.st_mode);

    QByteArray temporary;
    const int fd = createBeside(&temporary);
    if (fd < 0)
        return Write::NotCreated;
    bool written = writeAll(fd, content);
    const bool keptOwner = owner == Owner::Kept && replacesFile && old.st_uid == m_owner;
    if (written && (keptOwner || owner == Owner::Home) && m_owner != ::geteuid())
        written = ::fchown(fd, m_owner, keptOwner ? old.st_gid : m_group) == 0;
    written = written && ::fchmod(fd, mode & (replacesFile ? old.st_mode : mode) & 0777) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::renameat(m_fd, temporary.constData(), m_fd, target.constData()) == 0)
        return Write::Done;
    ::unlinkat(m_fd, temporary.constData(), 0);
    return Write::NotWritten;
}

// The new file is the program's own, readable by nobody else until it has
// its content and its mode.
int HomeFolder::createBeside(QByteArray *temporaryName) const
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        *temporaryName = QByteArrayLiteral(".brightharbour-") + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::openat(m_fd, temporaryName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

HomeFolder::Write HomeFolder::append(const QString &name, const QByteArray &content) const
{
    if (!isOpen() || !isPlainName(name))
        return Write::NotCreated;
    const int fd = ::openat(m_fd, native(name).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Failure failure = Failure::Other;
        logLinkOrFailure(name, &failure);
        return Write::NotCreated;
    }
    // A second link would make the write land in a file elsewhere as well.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        if (status.st_nlink > 1)
            logTo(m_logger, QStringLiteral("'%1/%2' has other links; it is not written to.").arg(m_path, name));
        ::close(fd);
        return Write::NotCreated;
    }
    const bool written = writeAll(fd, content);
    return ::close(fd) == 0 && written ? Write::Done : Write::NotWritten;
}
