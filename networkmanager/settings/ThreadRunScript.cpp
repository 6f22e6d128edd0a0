#include "networkmanager/settings/ThreadRunScript.h"

#include "core/Logger.h"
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

// The raw wait status of the shell run on the file (the script's exit code
// times 256), -1 when no shell could be started. The path goes over as one
// argument: no shell parses it.
int runThroughShell(const QByteArray &path)
{
    QByteArray shell(ThreadRunScript::Shell);
    QByteArray script = path;
    char *argv[] = {shell.data(), script.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, shell.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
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
