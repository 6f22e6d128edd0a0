#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A file with a fixed name in a directory someone else may have prepared: the
// user's home when the program runs as root, or the run's private folder,
// where a leftover is simply replaced. create() removes whatever lies at the
// name and then creates the file exclusively, never through a link: a
// symbolic link or another user's file planted there is never opened, and one
// that cannot be removed makes the creation fail. The file is closed by
// close() or the destructor, and removed only by remove().
class WorkingFile
{
public:
    explicit WorkingFile(const QString &path);
    ~WorkingFile();
    WorkingFile(const WorkingFile &) = delete;
    WorkingFile &operator=(const WorkingFile &) = delete;

    // Created with mode 0600 and open for writing.
    bool create();
    bool write(const QByteArray &data);
    // Sets the mode of the open file itself, not of whatever the name names.
    bool setMode(mode_t mode);
    bool close();
    bool remove();

    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

// Writes all of the data to the descriptor, through interruptions and short
// writes; false when the file takes no more (a full disk, a size limit).
bool writeAll(int fd, const QByteArray &data);
