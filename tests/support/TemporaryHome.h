#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary directory that is HOME while the object lives, for code
// that keeps files under the user's home. The old HOME comes back with the
// destructor, before the directory goes.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
