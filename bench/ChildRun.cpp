#include "bench/ChildRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

ChildRun ChildRun::run(const QString &program, const QStringList &arguments)
{
    ChildRun result;
    QTemporaryFile output;
    if (!output.open())
        return result;

    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.handle(), STDOUT_FILENO);

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.peakKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    QFile written(output.fileName());
    if (written.open(QIODevice::ReadOnly))
        result.output = written.readAll();
    return result;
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
        best.seconds = i == 0 ? run.seconds : std::min(best.seconds, run.seconds);
        best.peakKb = std::max(best.peakKb, run.peakKb);
        best.output = run.output;
    }
    return best;
}
