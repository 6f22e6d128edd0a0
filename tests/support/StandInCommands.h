#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Stand-ins for outside commands: shell scripts in a private directory that
// is put first on PATH while the object lives, so code that runs "lshw" or
// "iwlist" by name gets the script instead. The old PATH comes back with the
// destructor.
class StandInCommands
{
public:
    StandInCommands();
    ~StandInCommands();

    // Writes an executable script named like the command; body is the script
    // after "#!/bin/sh". A later call for the same name replaces it.
    void add(const QString &name, const QByteArray &body);
    // A stand-in that prints the text and exits with the status.
    void addPrinting(const QString &name, const QByteArray &output, int exitStatus = 0);
    void remove(const QString &name);
    // Leaves only the stand-ins on PATH: a command without one is not found.
    void hideSystemCommands();

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
