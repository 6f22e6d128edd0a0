// Performance figures, each measured beside a yardstick in the same run:
//
//   bench                      every figure; the last lines give one line per figure
//   bench config [N P S]       1: whole configuration load (default 500 networks x 4 profiles x 30 settings;
//                                 runs bench_xmlreader, built beside this program)
//   bench startup              2: start-up to page 0 (runs bench_startup, built beside this program)
//   bench write                3: the settings worker's connection write
//   bench page0                4: page 0's load of the wired PEAP fixture, machine description included
//   bench generate FILE [N P S]    writes the configuration of figure 1, for profiling
//
// Each figure runs inside the test harness it needs (the NetworkManager double,
// a real NetworkManager in a namespace); the program starts it around itself.

#include "bench/ChildRun.h"
#include "bench/ConfigLoadFigure.h"
#include "bench/ConnectionWriteFigure.h"
#include "bench/Figure.h"
#include "bench/PageLoadFigure.h"
#include "bench/StartupFigure.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const FigurePrefix = "figure: ";

QString supportScript(const char *name)
{
    return QStringLiteral(BH_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

// Runs this program again inside a harness script: never returns on success.
int execInside(const QStringList &wrapper, const QStringList &arguments)
{
    ExecArguments argv(wrapper + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath()}
                       + arguments);
    std::fflush(stdout);
    execv(argv.data()[0], argv.data());
    std::perror("bench: cannot start the harness");
    return 2;
}

void printFigure(const Figure &figure)
{
    std::printf("%s%s\n", FigurePrefix, qPrintable(figure.line()));
}

int configMode(const QStringList &arguments)
{
    if (qEnvironmentVariableIsEmpty("BH_NM_DOUBLE_GENERATION"))
        return execInside({supportScript("with-nm-double"), QStringLiteral("--generation"), QStringLiteral("0.9")},
                          QStringList{QStringLiteral("config")} + arguments);
    const int networks = arguments.value(0, QStringLiteral("500")).toInt();
    const int profiles = arguments.value(1, QStringLiteral("4")).toInt();
    const int settings = arguments.value(2, QStringLiteral("30")).toInt();
    if (networks <= 0 || profiles <= 0 || settings <= 0) {
        std::fprintf(stderr, "usage: bench config [NETWORKS PROFILES SETTINGS]\n");
        return 2;
    }
    const Figure figure =
        ConfigLoadFigure::measure(QCoreApplication::applicationFilePath(), networks, profiles, settings);
    printFigure(figure);
    return figure.measured ? 0 : 1;
}

int pageLoadMode()
{
    if (qEnvironmentVariableIsEmpty("BH_NM_DOUBLE_GENERATION"))
        return execInside({supportScript("with-nm-double"), QStringLiteral("--generation"), QStringLiteral("0.9")},
                          {QStringLiteral("page0")});
    const Figure figure = PageLoadFigure::measure(QCoreApplication::applicationFilePath());
    printFigure(figure);
    return figure.measured ? 0 : 1;
}

int startupMode()
{
    const Figure figure = StartupFigure::measure(QCoreApplication::applicationDirPath());
    printFigure(figure);
    return figure.measured ? 0 : 1;
}

int writeMode()
{
    const Figure figure = ConnectionWriteFigure::measure(QCoreApplication::applicationFilePath());
    printFigure(figure);
    return figure.measured ? 0 : 1;
}

// Runs one mode as a child, passes its detail lines through and keeps its
// figure line for the end.
QString runMode(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    QString figure;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(FigurePrefix))
            figure = QString::fromLocal8Bit(line);
        else if (!line.isEmpty())
            std::printf("%s\n", line.constData());
    }
    std::fflush(stdout);
    if (figure.isEmpty())
        figure = QLatin1String(FigurePrefix) + arguments.value(0) + QStringLiteral(": no result");
    return figure;
}

int allFigures()
{
    QStringList figures;
    figures << runMode({QStringLiteral("config")});
    figures << runMode({QStringLiteral("page0")});
    figures << runMode({QStringLiteral("startup")});
    figures << runMode({QStringLiteral("write")});
    std::printf("\n");
    for (const QString &figure : figures)
        std::printf("%s\n", qPrintable(figure));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == QLatin1String("--load-child"))
        return ConfigLoadFigure::loadChild();
    if (mode == QLatin1String("--page0-child"))
        return PageLoadFigure::loadChild();
    if (mode == QLatin1String("generate") && arguments.size() >= 2) {
        QFile file(arguments.at(1));
        const QByteArray bytes = ConfigLoadFigure::generate(arguments.value(2, QStringLiteral("500")).toInt(),
                                                            arguments.value(3, QStringLiteral("4")).toInt(),
                                                            arguments.value(4, QStringLiteral("30")).toInt());
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
    }
    if (mode == QLatin1String("--write-timing"))
        return ConnectionWriteFigure::timingChild();
    if (mode == QLatin1String("--write-calls"))
        return ConnectionWriteFigure::callCountChild();
    if (mode == QLatin1String("startup"))
        return startupMode();
    if (mode == QLatin1String("write"))
        return writeMode();
    if (mode == QLatin1String("config"))
        return configMode(arguments.mid(1));
    if (mode == QLatin1String("page0"))
        return pageLoadMode();
    if (mode.isEmpty())
        return allFigures();
    std::fprintf(stderr,
                 "usage: bench [config [NETWORKS PROFILES SETTINGS] | page0 | startup | write | generate FILE [N P S]]\n");
    return 2;
}
