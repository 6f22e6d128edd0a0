#include "core/WorkingFolder.h"

#include <QDir>

WorkingFolder::WorkingFolder() : m_dir(QDir::tempPath() + QStringLiteral("/brightharbour-XXXXXX")) {}

const WorkingFolder &WorkingFolder::forRun()
{
    static const WorkingFolder folder;
    return folder;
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
