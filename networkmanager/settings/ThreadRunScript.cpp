#include "networkmanager/settings/ThreadRunScript.h"

#include "core/AlternateSignalStack.h"
#include "core/Logger.h"
#include "core/ScriptProcessGroups.h"
#include "core/WorkingFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The shell leads a process group of its own, so that the whole script can be
// ended with the process (see ScriptProcessGroups). The path goes over as one
// argument: no shell parses it.
pid_t spawnShell(const QByteArray &path)
{
    QByteArray shell(ThreadRunScript::Shell);
    QByteArray script = path;
    char *argv[] = {shell.data(), script.data(), nullptr};
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return -1;
    pid_t pid = -1;
    const bool ready = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0
                       && ::posix_spawnattr_setpgroup(&attributes, 0) == 0;
    if (!ready || ::posix_spawn(&pid, shell.constData(), nullptr, &attributes, argv, environ) != 0)
        pid = -1;
    ::posix_spawnattr_destroy(&attributes);
    return pid;
}

// The raw wait status of the shell (the script's exit code times 256), -1
// when no shell could be started. The shell is unregistered while it is a
// zombie, before it is reaped: its pid is never signalled once it may be
// someone else's.
int runThroughShell(const QByteArray &path)
{
    const pid_t pid = ScriptProcessGroups::start([&path] { return spawnShell(path); });
    if (pid <= 0)
        return -1;
    siginfo_t info = {};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ScriptProcessGroups::finished(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace

ThreadRunScript::ThreadRunScript(Logger *logger, const QString &script, int /*runMode*/,
                                 const WorkingFolder &folder)
    : QThread(nullptr),
      m_logger(logger),
      m_script(script),
      m_path(folder.filePath(QStringLiteral("brightharbour.sh")))
{
}

void ThreadRunScript::run()
{
    const AlternateSignalStack signalStack;
    if (!writeScriptFile())
        return;
    if (!makeScriptExecutable()) {
        deleteScriptFile();
        return;
    }
    m_logger->log(QStringLiteral("Executing pre transition script."));
    // Running the administrator's script through the shell is the point.
    const int status = runThroughShell(QFile::encodeName(m_path));
    m_logger->log(QStringLiteral("Script returned ") + QString::number(status) + QStringLiteral("."));
    deleteScriptFile();
}

// The script is created afresh, never through a link (see WorkingFile): a
// link planted at its name can neither redirect the write nor choose what the
// shell runs.
bool ThreadRunScript::writeScriptFile()
{
    WorkingFile script(m_path);
    if (!script.create()) {
        m_logger->log(QStringLiteral("Unable to create the script file to run!"));
        return false;
    }
    // The shell reads the file names in the script as the file system's bytes.
    const bool written = script.write(QFile::encodeName(m_script) + '\n');
    const bool closed = script.close();
    if (!written || !closed) {
        // A half-written script must not run.
        m_logger->log(QStringLiteral("Unable to create the script file to run!"));
        deleteScriptFile();
        return false;
    }
    return true;
}

// Mode 0754, set on the file itself (opened without following a link) rather
// than on whatever the name points to by now.
bool ThreadRunScript::makeScriptExecutable()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool changed = ::fchmod(fd, 0754) == 0;
    ::close(fd);
    return changed;
}

void ThreadRunScript::deleteScriptFile()
{
    if (::unlink(QFile::encodeName(m_path).constData()) != 0)
        m_logger->log(QStringLiteral("Unable to delete temporary script file!!"));
}
