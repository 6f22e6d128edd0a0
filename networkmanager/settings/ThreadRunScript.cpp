#include "networkmanager/settings/ThreadRunScript.h"

#include "core/Logger.h"
#include "core/WorkingFile.h"

#include <QFile>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ScriptFileName[] = "brightharbour.sh";
const char ScriptCommand[] = "./brightharbour.sh";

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

// The script is created afresh, never through a link (see WorkingFile): a
// link planted at its name can neither redirect the write nor choose what the
// shell runs.
bool ThreadRunScript::writeScriptFile()
{
    WorkingFile script(QString::fromLatin1(ScriptFileName));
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
