/*
 * Holds one descriptor for a file replaced at a fixed path; create() must succeed before write()
 * or setMode() can, and -1 marks the closed state.
 */
#include "core/WorkingFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WorkingFile::WorkingFile(const QString &path) : m_path(path) {}

WorkingFile::~WorkingFile()
{
    close();
}

bool WorkingFile::create()
{
    // Calling create() again would otherwise leak the earlier descriptor.
    close();
    const QByteArray name = QFile::encodeName(m_path);
    // A name that cannot be removed makes the exclusive create fail below.
    (void)::unlink(name.constData());
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    return m_fd >= 0;
}

bool WorkingFile::write(const QByteArray &data)
{
    return m_fd >= 0 && writeAll(m_fd, data);
}

bool WorkingFile::setMode(mode_t mode)
{
    return m_fd >= 0 && ::fchmod(m_fd, mode) == 0;
}

bool WorkingFile::close()
{
    if (m_fd < 0)
        return true;
    const bool closed = ::close(m_fd) == 0;
    // Cleared even after a failed close, so the destructor cannot close a number since reused
    // elsewhere.
    m_fd = -1;
    return closed;
}

bool WorkingFile::remove()
{
    close();
    return ::unlink(QFile::encodeName(m_path).constData()) == 0;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // If 4 of 10 bytes were taken, the next call starts at byte 4 with 6 left.
        done += n;
    }
    return true;
}
