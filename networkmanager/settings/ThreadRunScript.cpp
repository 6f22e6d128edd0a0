#include "networkmanager/settings/ThreadRunScript.h"

#include "core/Logger.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ScriptFileName[] = "brightharbour.sh";
const char ScriptCommand[] = "./brightharbour.sh";

// Writes all of data to fd, going on after short writes and interruptions.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

ThreadRunScript::ThreadRunScript(Logger *logger, const QString &script, int /*runMode*/)
    : QThread(nullptr),
      m_logger(logger),
      m_script(script)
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
    // Running the administrator's script through the shell is the point; the
    // status is the raw wait status (exit code times 256), -1 without a shell.
    const int status = std::system(ScriptCommand);
    m_logger->log(QStringLiteral("Script returned ") + QString::number(status) + QStringLiteral("."));
    deleteScriptFile();
}

// Whatever lies at the script's name is removed first and the file is then
// created afresh, never through a link: a link planted there can neither
// redirect the write nor choose what the shell runs.
bool ThreadRunScript::writeScriptFile()
{
    // A name that cannot be removed makes the exclusive create fail below.
    (void)::unlink(ScriptFileName);
    const int fd = ::open(ScriptFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_logger->log(QStringLiteral("Unable to create the script file to run!"));
        return false;
    }
    // The shell reads the file names in the script as the file system's bytes.
    const bool written = writeAll(fd, QFile::encodeName(m_script) + '\n');
    const bool closed = ::close(fd) == 0;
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
    const int fd = ::open(ScriptFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool changed = ::fchmod(fd, 0754) == 0;
    ::close(fd);
    return changed;
}

void ThreadRunScript::deleteScriptFile()
{
    if (::unlink(ScriptFileName) != 0)
        m_logger->log(QStringLiteral("Unable to delete temporary script file!!"));
}
