#pragma once

#include <QString>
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

    // Empty when the folder could not be made; every file in it then fails to
    // be created, which each caller reports as it reports any such failure.
    QString path() const;
    QString filePath(const QString &name) const;

private:
    mutable QTemporaryDir m_dir;
};
