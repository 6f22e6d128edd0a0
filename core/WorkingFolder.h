#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The private folder of one run for every working file the program writes
// (keyring script, GConf entry files, profile scripts, browser preferences
// being rewritten, diagnostic output, a clear-text key before conversion).
// Fixed names in /tmp or the current folder let any other local user block a
// step by creating the name first, and a noexec /tmp stops scripts from
// running; a folder made afresh with mode 0700 has neither problem.
//
// Engine classes take the folder as a constructor argument and use forRun()
// when none is given; tests give their own. The folder and what it holds are
// removed when the object is destroyed (forRun(): at the end of the process).
//
// The folder's name says whose run it is: "brightharbour-run-PID-START-XXXXXX",
// with the process's id and its start time (the kernel's count since boot),
// so that a later run can tell the folder of a run that ended without its
// clean-up (killed, or the machine's power gone) from one that still runs,
// even when the id has passed to another process since.
class WorkingFolder
{
public:
    WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // The folder every engine class uses unless it is given another one; made
    // on first use.
    static const WorkingFolder &forRun();
    // Removes the run's folder, when it was made, for an exit that skips the
    // destruction of statics (_exit). Nothing may use it afterwards.
    static void removeForRun();
    // The same from a signal handler (a crash): only async-signal-safe calls.
    static void removeForRunInSignalHandler();

    // Removes from the temporary folder the working folders of this user's
    // runs that ended without removing them, and returns their names. Only a
    // folder (never a link) of the effective user, closed to others, whose
    // name names a process that is gone or another process by now, is
    // removed, through descriptors opened without following links. Meant for
    // the run that holds the one-copy lock: no other run of the user's can
    // be starting meanwhile.
    static QStringList removeDeadRuns(const QString &temporaryFolder);

    // Empty when the folder could not be made; every file in it then fails to
    // be created, which each caller reports as it reports any such failure.
    QString path() const;
    QString filePath(const QString &name) const;

private:
    mutable QTemporaryDir m_dir;
};
