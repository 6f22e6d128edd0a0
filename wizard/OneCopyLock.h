#pragma once

#include <QLockFile>
#include <QString>

#include <sys/types.h>

#include <memory>

// The lock that keeps a second copy of the same user from running. It lies
// only in a folder that is the user's own with mode 0700, where no one else
// can plant it: the runtime folder, else "brightharbour-<uid>" under the
// temporary folder, made by the wizard. When that folder is someone else's,
// or open to others, the wizard runs without the lock rather than let another
// user's file stop it; never in the current folder.
class OneCopyLock
{
public:
    static constexpr const char *FileName = "brightharbour.lock";

    struct Place
    {
        QString path;   // empty: no folder fit for the lock
        QString reason; // why there is no lock, for the log
    };
    // Where the lock of the user goes, given the runtime folder (empty when
    // unset) and the temporary folder; makes the fallback folder when missing.
    static Place place(const QString &runtimeDir, const QString &tempDir, uid_t uid);

    // Takes the lock at the path, or where place() puts it for the process's
    // environment and effective user when the path is empty.
    explicit OneCopyLock(const QString &path = QString());
    ~OneCopyLock();

    // Another live copy holds the lock.
    bool heldByAnother() const { return m_heldByAnother; }
    // This run holds the lock: no other run of the user's goes on meanwhile.
    bool isHeld() const { return m_lock && m_lock->isLocked(); }
    // Why the run goes without the lock; empty when it has one.
    QString note() const { return m_note; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_heldByAnother = false;
    QString m_note;
};
