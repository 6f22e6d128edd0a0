/*
 * Works on the process's own PATH, which child processes inherit, and fills a temporary directory
 * with owner-executable shell scripts.
 */
#include "support/StandInCommands.h"

#include <QFile>

StandInCommands::StandInCommands() : m_oldPath(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
}

StandInCommands::~StandInCommands()
{
    qputenv("PATH", m_oldPath);
}

void StandInCommands::add(const QString &name, const QByteArray &body)
{
    QFile script(path(name));
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    script.write("#!/bin/sh\n" + body + '\n');
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StandInCommands::addPrinting(const QString &name, const QByteArray &output, int exitStatus)
{
    QFile data(path(name + QStringLiteral(".out")));
    data.open(QIODevice::WriteOnly | QIODevice::Truncate);
    data.write(output);
    data.close();
    add(name, "/bin/cat '" + QFile::encodeName(data.fileName()) + "'\nexit " + QByteArray::number(exitStatus));
}

void StandInCommands::remove(const QString &name)
{
    QFile::remove(path(name));
}

void StandInCommands::hideSystemCommands()
{
    qputenv("PATH", QFile::encodeName(m_dir.path()));
}
