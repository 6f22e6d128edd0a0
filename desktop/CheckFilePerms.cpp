#include "desktop/CheckFilePerms.h"

#include "core/Logger.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The C library sees the path in the file system's encoding, so a home
// directory with letters beyond ASCII is found.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

CheckFilePerms::CheckFilePerms(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                               Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_readOnly(false),
      m_canFix(false)
{
}

void CheckFilePerms::setFile(const QString &path, bool readOnly)
{
    m_path = path;
    m_readOnly = readOnly;
    m_message = QStringLiteral("Checking file ") + path + QStringLiteral(".");
}

bool CheckFilePerms::check()
{
    m_logger->log(QStringLiteral("Checking settings on ") + m_path + QStringLiteral("."));
    return m_readOnly ? checkReadable() : checkWritable();
}

bool CheckFilePerms::canFix()
{
    return m_canFix;
}

QString CheckFilePerms::description()
{
    return m_message;
}

// Whether a regular file opens for reading; nothing is read. The file may be
// in the user's home while the program runs as root: a link there is not
// followed, and a pipe or a device is not waited on (nor made the terminal),
// only refused.
bool CheckFilePerms::checkReadable()
{
    const int fd = ::open(nativePath(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    const bool regular = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fd >= 0)
        ::close(fd);
    if (!regular) {
        m_logger->log(QStringLiteral("Unable to open ") + m_path + QStringLiteral(" for read."));
        m_message = QStringLiteral("Unable to read ") + m_path + QStringLiteral(".");
        return false;
    }
    m_logger->log(QStringLiteral("'") + m_path + QStringLiteral("' is readable."));
    return true;
}

// The tested names lie in directories every user can write, so whatever sits
// at the name is removed first and the file is then created exclusively: a
// symbolic link or another user's file there is never opened, and one that
// cannot be removed makes the test fail.
bool CheckFilePerms::checkWritable()
{
    const QByteArray path = nativePath(m_path);
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_logger->log(QStringLiteral("Unable to open ") + m_path + QStringLiteral(" for write."));
        m_message = QStringLiteral("Unable to write to ") + m_path + QStringLiteral(".");
        return false;
    }
    ::close(fd);

    if (!checkReadable()) {
        m_logger->log(QStringLiteral("Unable to read back the file at ") + m_path + QStringLiteral("."));
        m_message = m_path + QStringLiteral(" couldn't be read after being written.");
        return false;
    }

    if (::unlink(path.constData()) != 0) {
        m_logger->log(QStringLiteral("Couldn't delete file at ") + m_path + QStringLiteral("."));
        m_message = m_path + QStringLiteral(" could be created, but not deleted.");
        return false;
    }
    m_logger->log(QStringLiteral("'") + m_path + QStringLiteral("' is readable."));
    return true;
}
