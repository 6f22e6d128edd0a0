/*
 * Small file helpers built on Qt, and one that uses POSIX calls to leave a socket file behind.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList filesBelow(const QString &directory)
{
    QStringList files;
    // The filter leaves folders out, so an empty one adds nothing to the list.
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(directory).relativeFilePath(it.next()));
    files.sort();
    return files;
}

bool makeSocketFile(const QByteArray &path, uid_t owner)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero byte, which the zeroed struct supplies: a
    // sun_path of 108 bytes takes at most 107.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                      && ::lchown(path.constData(), owner, owner) == 0;
    // Closing the descriptor does not remove the file: a bound name stays until it is unlinked.
    if (fd >= 0)
        ::close(fd);
    return made;
}
