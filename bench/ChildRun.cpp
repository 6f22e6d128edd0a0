/*
 * Runs programs as child processes and measures them from fork to reap. Measure::best calls
 * ChildRun::run repeatedly and folds the results together, while ChildRun::run takes its argument
 * vector from ExecArguments, built before the fork so that the child only redirects its output and
 * execs. placeBesideConfiguration prepares a directory from which a copied program can then be
 * run.
 */
#include "bench/ChildRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ChildRun ChildRun::run(const QString &program, const QStringList &arguments)
{
    ChildRun result;
    QTemporaryFile output;
    if (!output.open())
        return result;

    ExecArguments argv(QStringList{program} + arguments);

    // fork rather than posix_spawn: a spawned child borrows this process's
    // memory until its exec, and the kernel then counts this process's peak as
    // the child's. A forked child only counts what this process holds now.
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        dup2(output.handle(), STDOUT_FILENO);
        execvp(argv.data()[0], argv.data());
        // Reached only when the exec fails: _exit skips the exit handlers and unflushed stdio
        // buffers copied from the parent, and 127 leaves ok false.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.peakKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    // Opened anew to read from the start, because the child's writes moved the offset it shares
    // with output.
    QFile written(output.fileName());
    if (written.open(QIODevice::ReadOnly))
        result.output = written.readAll();
    return result;
}

ExecArguments::ExecArguments(const QStringList &texts)
{
    // Every text is stored before any pointer is taken, so none moves after.
    m_bytes.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        m_bytes.push_back(text.toLocal8Bit());
    for (QByteArray &bytes : m_bytes)
        m_pointers.push_back(bytes.data());
    m_pointers.push_back(nullptr);
}

QString placeBesideConfiguration(const QString &program, const QString &copyName, const QString &directory,
                                 const QByteArray &configuration)
{
    const QDir dir(directory);
    QFile file(dir.filePath(QStringLiteral("network_config.xml")));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(configuration) == configuration.size();
    file.close();
    const QString copy = dir.filePath(copyName);
    // QFile::copy does not overwrite, so an existing copyName also gives an empty path.
    return written && QFile::copy(program, copy) ? copy : QString();
}

Measure Measure::best(int runs, const QString &program, const QStringList &arguments)
{
    Measure best;
    for (int i = 0; i < runs; ++i) {
        const ChildRun run = ChildRun::run(program, arguments);
        if (!run.ok) {
            best.ok = false;
            best.output = run.output;
            return best;
        }
        // The first run sets the time, since a minimum against the initial 0 would stay 0. Runs of
        // 1.2, 1.0 and 1.1 s give 1.0.
        best.seconds = i == 0 ? run.seconds : std::min(best.seconds, run.seconds);
        best.peakKb = std::max(best.peakKb, run.peakKb);
        best.output = run.output;
    }
    return best;
}
