#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes the content as the whole file, creating its folder first; false when
// any of it could not be written.
bool writeFile(const QString &path, const QByteArray &content);

// Every file below the directory (hidden ones too), relative to it, sorted.
QStringList filesBelow(const QString &directory);

// Binds a Unix socket at the path (nothing listens on it) and gives it to the
// owner; false when either failed.
bool makeSocketFile(const QByteArray &path, uid_t owner);
