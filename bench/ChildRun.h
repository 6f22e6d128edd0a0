#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One program run as a whole child process, measured by the kernel: wall time
// from the spawn to the reap, and the peak resident memory of the child as
// wait4 reports it (this process should hold little memory at the time: see
// ChildRun.cpp). The child's standard output is kept (it goes through a
// file, so a talkative child cannot block on a full pipe).
struct ChildRun
{
    bool ok = false; // started, exited normally with status 0
    double seconds = 0;
    long peakKb = 0;
    QByteArray output;

    static ChildRun run(const QString &program, const QStringList &arguments);
};

// The best of several runs of one side of a figure: the shortest wall time and
// the largest peak memory, so a noisy run does not flatter either side.
struct Measure
{
    bool ok = true;
    double seconds = 0;
    long peakKb = 0;
    QByteArray output; // of the last run

    static Measure best(int runs, const QString &program, const QStringList &arguments);
    double peakMiB() const { return peakKb / 1024.0; }
};

// The argument vector an exec call takes: each text's bytes, and a null
// pointer after the last. The pointers point into this object.
class ExecArguments
{
public:
    explicit ExecArguments(const QStringList &texts);
    ExecArguments(const ExecArguments &) = delete;
    ExecArguments &operator=(const ExecArguments &) = delete;

    char **data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

// A child that reads its configuration from its own directory, as the wizard
// does, runs from a copy of its program: this writes the configuration as
// network_config.xml into the directory and copies the program beside it
// under the name given. The copy's path; empty when either file could not be
// written.
QString placeBesideConfiguration(const QString &program, const QString &copyName, const QString &directory,
                                 const QByteArray &configuration);
