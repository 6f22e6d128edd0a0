#include "core/WorkingFolder.h"

#include <QDir>

#include <atomic>

namespace {

std::atomic<bool> runFolderMade{false};

} // namespace

WorkingFolder::WorkingFolder() : m_dir(QDir::tempPath() + QStringLiteral("/brightharbour-XXXXXX")) {}

const WorkingFolder &WorkingFolder::forRun()
{
    static const WorkingFolder folder;
    runFolderMade = true;
    return folder;
}

void WorkingFolder::removeForRun()
{
    if (runFolderMade)
        forRun().m_dir.remove();
}

QString WorkingFolder::path() const
{
    return m_dir.isValid() ? m_dir.path() : QString();
}

// A folder that could not be made gives a path under a name that does not
// exist, so nothing is ever written to the file-system root instead.
QString WorkingFolder::filePath(const QString &name) const
{
    return m_dir.isValid() ? m_dir.filePath(name) : QStringLiteral("/nonexistent/brightharbour/") + name;
}
