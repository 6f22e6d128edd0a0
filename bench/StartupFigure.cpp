/*
 * Runs bench_startup inside the NetworkManager double and turns its printed report into a figure.
 * measure() waits for the program to end, echoes its output, and has parseSide() pick out the bare
 * window, the form alone and the wizard by the labels that start their lines. The wizard is judged
 * against the form in time and memory; the bare window only feeds the note. The labels must match
 * the text bench_startup prints.
 */
#include "bench/StartupFigure.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace StartupFigure {

namespace {

constexpr double Goal = 1.5;

struct Side
{
    // Stays negative when the label's line is not found, which measure() takes as a failed run.
    double milliseconds = -1;
    double peakMiB = 0;
};

// "<label ...>: 123.4 ms  5678 kB peak"
Side parseSide(const QString &output, const QString &label)
{
    // For "wizard page 0 on show:  250.0 ms  51200 kB peak" the captures are 250.0 and 51200,
    // which is 50 MiB. The ratio lines name the windows too, but a word follows their colon, so
    // they do not match.
    const QRegularExpression line(QRegularExpression::escape(label) + QStringLiteral("[^:\\n]*:\\s+([\\d.]+) ms\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(output);
    Side side;
    if (match.hasMatch()) {
        side.milliseconds = match.captured(1).toDouble();
        side.peakMiB = match.captured(2).toDouble() / 1024.0;
    }
    return side;
}

} // namespace

Figure measure(const QString &benchDirectory)
{
    Figure figure;
    figure.name = QStringLiteral("2 start-up");
    const QString program = benchDirectory + QStringLiteral("/bench_startup");
    if (!QFileInfo(program).isExecutable()) {
        figure.note = QStringLiteral("bench_startup is not built");
        return figure;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display the offscreen platform replaces whatever QT_QPA_PLATFORM held.
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(BH_SOURCE_DIR "/tests/support/with-nm-double"), {QStringLiteral("--"), program});
    child.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("startup: %s\n", qPrintable(line));

    const Side bare = parseSide(output, QStringLiteral("bare"));
    const Side form = parseSide(output, QStringLiteral("the form alone"));
    const Side wizard = parseSide(output, QStringLiteral("wizard"));
    // The times are divisors below, so zero is refused along with the -1 of a missing line.
    if (bare.milliseconds <= 0 || form.milliseconds <= 0 || wizard.milliseconds <= 0) {
        figure.note = QStringLiteral("bench_startup failed: ")
                      + QString::fromLocal8Bit(child.readAllStandardError()).simplified().right(300);
        return figure;
    }
    figure.measured = true;
    figure.timeRatio = wizard.milliseconds / form.milliseconds;
    figure.memoryRatio = wizard.peakMiB / form.peakMiB;
    figure.ours = QStringLiteral("page 0 %1 ms, %2 MiB").arg(wizard.milliseconds, 0, 'f', 1).arg(wizard.peakMiB, 0, 'f', 1);
    figure.yardstick =
        QStringLiteral("the form alone %1 ms, %2 MiB").arg(form.milliseconds, 0, 'f', 1).arg(form.peakMiB, 0, 'f', 1);
    // Both ratios must hold: 300 ms against 200 ms is exactly 1.5 and passes, but a memory ratio
    // of 1.6 would still fail the figure.
    figure.met = figure.timeRatio <= Goal && figure.memoryRatio <= Goal;
    std::printf("startup: within %.1fx the form alone: %s\n", Goal, goalVerdict(figure.met));
    // The form alone is the floor while the window builds it whole; the bare
    // window shows what the form itself costs.
    figure.note = QStringLiteral("bare window %1 ms: %2x time, %3x memory")
                      .arg(bare.milliseconds, 0, 'f', 1)
                      .arg(wizard.milliseconds / bare.milliseconds, 0, 'f', 2)
                      .arg(wizard.peakMiB / bare.peakMiB, 0, 'f', 2);
    return figure;
}

} // namespace StartupFigure
