/*
 * Runs a program to its end, blocking the caller with no time limit, and cuts text into lines of
 * bounded length.
 */
#include "core/CommandCapture.h"

#include <QBuffer>
#include <QProcess>

bool CommandCapture::run(const QString &program, const QStringList &arguments, ErrorOutput errors,
                         QByteArray *output)
{
    QProcess process;
    if (errors == ErrorOutput::Discard)
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());

    process.start(program, arguments, QIODevice::ReadOnly);
    const bool started = process.waitForStarted(-1);
    // Waiting also drains the pipe into the process object's buffer, so a program with much output
    // does not stall on a full pipe.
    if (started)
        process.waitForFinished(-1);
    output->clear();
    if (started)
        *output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so that is tested first.
    return started && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<QByteArray> CommandCapture::splitLines(const QByteArray &text)
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<QByteArray> lines;
    while (!buffer.atEnd())
        lines.append(buffer.readLine(1024));
    return lines;
}
