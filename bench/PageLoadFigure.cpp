/*
 * Times the wizard's page-0 loading thread against lshw -C network run alone, and turns the
 * shortest time of each into a figure. measure() adds the devices to the NetworkManager double,
 * places a copy of the program beside the fixture and the release data, then has measureSides()
 * start that copy once per run. In each such process loadChild() does one load and prints a single
 * line, which measureSides() splits into fields. Both halves depend on that line's format, and the
 * devices and files must be in place before the first child starts.
 */
#include "bench/PageLoadFigure.h"

#include "bench/BenchFiles.h"
#include "bench/ChildRun.h"
#include "bench/ConfigLoadFigure.h"
#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"
#include "core/config/ThreadLoadConfig.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace PageLoadFigure {

namespace {

constexpr int Runs = 7;
// What the load may add to the command it cannot do without.
constexpr double AllowanceMs = 15;
const char *const Fixture = BH_SOURCE_DIR "/tests/fixtures/configs/wired-peap/network_config.xml";

struct Best
{
    // Negative until the first run, so that a real time replaces it; a start of 0 would win every
    // std::min().
    double loadMs = -1;
    double lshwMs = -1;
    QByteArray loadResult; // "error checksum page" of the last load
    QString failure;
};

// The two sides in turns, so that a busy moment of the machine falls on both;
// the shortest time of each.
Best measureSides(const QString &copy)
{
    Best best;
    for (int i = 0; i < Runs; ++i) {
        const ChildRun load = ChildRun::run(copy, {QStringLiteral("--page0-child")});
        const QList<QByteArray> fields = load.output.trimmed().split(' ');
        // "412.345 0 1 3" reads as 412.345 ms, error 0, checksum right, next page 3. Output of
        // another shape ends the whole measurement, not just this run.
        if (!load.ok || fields.size() != 4) {
            best.failure = QStringLiteral("the load failed: ") + QString::fromLocal8Bit(load.output.trimmed());
            return best;
        }
        const ChildRun lshw = ChildRun::run(QStringLiteral("lshw"), {QStringLiteral("-C"), QStringLiteral("network")});
        if (!lshw.ok) {
            best.failure = QStringLiteral("lshw -C network failed (Debian package lshw)");
            return best;
        }
        // The child's own clock gives this time, so the start of its process is not in it; lshw's
        // time is the one ChildRun reports.
        const double loadMs = fields.at(0).toDouble();
        best.loadMs = best.loadMs < 0 ? loadMs : std::min(best.loadMs, loadMs);
        best.lshwMs = best.lshwMs < 0 ? lshw.seconds * 1000 : std::min(best.lshwMs, lshw.seconds * 1000);
        best.loadResult = fields.mid(1).join(' ');
    }
    return best;
}

} // namespace

int loadChild()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const OsReleaseInfo::Files release = ConfigLoadFigure::releaseBesideProgram();
    Logger logger(here.filePath(QStringLiteral("load.log")));
    XMLConfigParser document(&logger, release);
    Configuration configuration(&logger, release);
    HardwareConfig hardware(&logger);
    // Set before the thread starts. The pointer is to a local, which stays valid because wait()
    // returns before this function does.
    configuration.m_hardwareConfig = &hardware;
    // The wizard is on the system bus long before page 0 starts its thread.
    if (!QDBusConnection::systemBus().isConnected())
        return 1;

    ThreadLoadConfig thread(&document, &configuration, &logger);
    QElapsedTimer timer;
    timer.start();
    thread.start(QThread::LowPriority);
    // Blocks until the thread has ended, so the timer covers its start, its work and its end.
    thread.wait();
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    std::printf("%.3f %d %d %d\n", milliseconds, thread.getErrorCode(), thread.getChecksumOk() ? 1 : 0,
                thread.getNextPage());
    // A wrong checksum does not change the exit status; measure() judges it from the printed line.
    return thread.getErrorCode() == ThreadLoadConfig::NoError ? 0 : 1;
}

Figure measure(const QString &benchProgram)
{
    Figure figure;
    figure.name = QStringLiteral("4 page-0 load");
    if (!ConfigLoadFigure::addDevices()) {
        figure.note = QStringLiteral("the NetworkManager double did not take the devices");
        return figure;
    }
    // Lives until measure() returns, which keeps the copy and its files in place for every child;
    // the directory is removed after that.
    QTemporaryDir dir;
    const QString copy =
        placeBesideConfiguration(benchProgram, QStringLiteral("bench-page0"), dir.path(), readFile(QLatin1String(Fixture)));
    if (copy.isEmpty()
        || !ConfigLoadFigure::writeRelease(dir.path())) {
        figure.note = QStringLiteral("could not place the fixture in %1").arg(dir.path());
        return figure;
    }

    const Best best = measureSides(copy);
    if (!best.failure.isEmpty()) {
        figure.note = best.failure;
        return figure;
    }
    // "error checksum page": the load must have gone the whole way, to a page
    // after the interface choice, or the figure measures a short cut.
    const QList<QByteArray> result = best.loadResult.split(' ');
    // A missing field comes back empty from value() and turns into 0, which the page range below
    // rejects.
    const int page = result.value(2).toInt();
    const bool complete = result.value(0) == "0" && result.value(1) == "1" && page >= 3 && page <= 5;
    std::printf("page 0:  %8.1f ms  (wired PEAP fixture, machine description included: error %s, checksum %s, "
                "next page %d)\n",
                best.loadMs, result.value(0).constData(), result.value(1) == "1" ? "right" : "WRONG", page);
    std::printf("lshw:    %8.1f ms  (lshw -C network alone)\n", best.lshwMs);
    // The goal is a sum, not a ratio: with lshw at 400 ms the limit is 415 ms, so a load of 410 ms
    // passes.
    const double limit = best.lshwMs + AllowanceMs;
    std::printf("time:   page 0 %+.1f ms beside lshw (at most %+.0f ms): %s\n", best.loadMs - best.lshwMs,
                AllowanceMs, goalVerdict(best.loadMs <= limit));

    figure.measured = true;
    figure.timeRatio = best.loadMs / best.lshwMs;
    figure.ours = QStringLiteral("%1 ms on the wired PEAP fixture").arg(best.loadMs, 0, 'f', 1);
    figure.yardstick = QStringLiteral("lshw -C network %1 ms").arg(best.lshwMs, 0, 'f', 1);
    // The verdict printed above weighs the time alone; this one also needs the load to be
    // complete.
    figure.met = complete && best.loadMs <= limit;
    figure.note = QStringLiteral("at most lshw + %1 ms: %2 ms").arg(AllowanceMs, 0, 'f', 0).arg(limit, 0, 'f', 1);
    if (!complete)
        figure.note += QStringLiteral("; the load was incomplete");
    return figure;
}

} // namespace PageLoadFigure
