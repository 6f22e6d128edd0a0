#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class Logger;
class QFile;

// A folder under the user's home, held open, through which every file the
// program keeps there is read, written and replaced.
//
// The program may run as root with the user's $HOME (sudo -E, su -m), where
// everything below the home belongs to someone who must not gain root. A link
// at any folder on the way, not only at the file's own name, would lead a
// write anywhere, and a path checked first and used later can be swapped in
// between. So the home is opened from $HOME, and every folder below it from
// its parent's descriptor, one name at a time and without following a link
// (O_DIRECTORY | O_NOFOLLOW); a folder is used only when it belongs to the
// home's owner or to root. Files are opened, created and renamed relative to
// the held folder, never by path: a link at any step is refused with a log
// line, and a folder swapped after it was opened is not the one written to.
//
// A file is replaced by a new one made exclusively beside it and renamed over
// the name, so a link there is replaced, never written through. The new file
// gets its mode and its owner while open, never by name, and is never more
// open than the file it replaces. A folder made here belongs to the home's
// owner, given while it is open: run as root, the user's own later runs
// must still be able to use it.
class HomeFolder
{
public:
    // Why a folder or a file could not be used.
    enum class Failure { None, Missing, Refused, Other };
    enum class Write { Done, NotCreated, NotWritten };
    enum class Missing { Fail, Create };
    // Who owns a file that replaces another: the program; the owner of the
    // file it replaces when that is the home's owner, for a file the user's
    // own programs must still read and rewrite; or the home's owner in any
    // case, for a file the user's own later runs must replace.
    enum class Owner { Program, Kept, Home };

    // The folder $HOME names; not open when HOME is unset or empty.
    static HomeFolder home(Logger *logger);

    ~HomeFolder();
    HomeFolder(HomeFolder &&other) noexcept;
    HomeFolder &operator=(HomeFolder &&other) noexcept;
    HomeFolder(const HomeFolder &) = delete;
    HomeFolder &operator=(const HomeFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    Failure failure() const { return m_failure; }
    // For log lines and for what other programs are told: the path as built
    // from $HOME, which is not what the program itself goes by.
    QString path() const { return m_path; }
    // Who owns the home (for a folder below it too); meaningful when it is open.
    uid_t owner() const { return m_owner; }
    // The path of the folder held, with no link on it; empty when unknown.
    // A program given the home by name is given this one: a link in $HOME
    // could be pointed elsewhere once the folder has been checked.
    QString realPath() const;
    // True when nobody but root can change what the real path leads to or
    // what the folder holds: it and every folder above it belong to root, it
    // is writable by nobody else, and no folder above lets another user rename
    // what it holds (writable by root alone, or sticky like /tmp).
    bool onlyRootChanges() const;

    // The folder at a relative path ("a/b"), opened one name at a time; ".."
    // is refused. With Missing::Create a missing folder is made with mode 0700
    // for the home's owner; one that exists keeps its mode and its owner.
    HomeFolder folder(const QString &relativePath, Missing missing = Missing::Fail) const;

    // Opens a regular file of this folder for reading.
    bool openForReading(const QString &name, QFile &file, Failure *failure = nullptr) const;

    // Puts a file with the content at the name in one step, with the mode, less
    // any permission a regular file it replaces lacked. On failure the name is
    // left as it was.
    Write replace(const QString &name, const QByteArray &content, mode_t mode, Owner owner = Owner::Program) const;
    // Appends to a regular file of this folder that has no other link.
    Write append(const QString &name, const QByteArray &content) const;

private:
    HomeFolder(int fd, uid_t owner, gid_t group, const QString &path, Logger *logger);
    HomeFolder failed(Failure failure, const QString &path) const;
    HomeFolder child(const QString &name, Missing missing) const;
    bool isPlainName(const QString &name) const;
    void logLinkOrFailure(const QString &name, Failure *failure) const;
    int createBeside(QByteArray *temporaryName) const;

    int m_fd = -1;
    uid_t m_owner = 0; // the home's owner
    gid_t m_group = 0; // and its group
    QString m_path;
    Logger *m_logger = nullptr;
    Failure m_failure = Failure::None;
};
