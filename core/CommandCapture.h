#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an outside program with an argument list, never through a shell, so an
// argument that came from outside (an interface name, say) stays one argument.
// Its standard output is captured through a pipe; nothing is written to disk.
class CommandCapture
{
public:
    enum class ErrorOutput { Inherit, Discard };

    // True when the program started and exited normally with status 0; output
    // receives everything it wrote to its standard output either way. The
    // program is looked up on PATH.
    static bool run(const QString &program, const QStringList &arguments, ErrorOutput errors,
                    QByteArray *output);

    // The text split as a C reader with a 1024-byte buffer sees it: lines of at
    // most 1023 bytes with their line ends, a longer line in several pieces.
    static QList<QByteArray> splitLines(const QByteArray &text);
};
