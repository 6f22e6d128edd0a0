/*
 * Compares the time the settings worker takes to write a wired connection with nmcli doing an add
 * and a delete, and counts the D-Bus calls the worker makes per setting. measure starts this same
 * program twice through runInside, each time in a child mode under a different harness script:
 * timingChild for the times, callCountChild for the calls. Both children drive the worker through
 * runWorker and answer with "key value" lines, which value picks apart in the parent. A key that
 * is absent reads as -1, and that is how a failed child is noticed.
 */
#include "bench/ConnectionWriteFigure.h"

#include "bench/BenchFiles.h"
#include "bench/ChildRun.h"
#include "core/Logger.h"
#include "core/config/ConfigProfile.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/settings/CheckSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace ConnectionWriteFigure {

namespace {

constexpr int Runs = 5;
// The worker may take up to twice nmcli's time, after the openssl share has been taken off.
constexpr double TimeGoal = 2.0;
constexpr double CallsPerSettingGoal = 3.0;
// The path is fixed at build time, so the source tree must still be in place when the figure runs.
// Both the worker and settingCount read this file, which keeps the call count and the setting
// count about the same profile.
const char *const Fixture = BH_SOURCE_DIR "/tests/fixtures/configs/wired-peap/network_config.xml";
const char *const User = "bench-user";
const char *const Password = "bench-password";

// One run of the worker over the fixture's wired PEAP profile on the device;
// seconds, or -1 when it did not write the connection.
double runWorker(const QString &devicePath, const QString &logPath)
{
    // Everything is built afresh for each run, so a connection path found in the configuration
    // afterwards comes from this run and not from an earlier one.
    Logger logger(logPath);
    XMLConfigParser parser(&logger);
    if (!parser.parse(QString::fromLatin1(Fixture)))
        return -1;
    Configuration configuration(&logger);
    configuration.setOsName(QStringLiteral("Ubuntu"));
    configuration.setOsVersion(QStringLiteral("22.04"));
    configuration.setNetworkIndex(0);
    configuration.setProfileIndex(0);
    configuration.setDevicePath(devicePath);
    configuration.setInterfaceType(QStringLiteral("1"));
    configuration.setUserName(QLatin1String(User));
    configuration.setPassword(QLatin1String(Password));

    CheckSettings worker(&logger, &parser, &configuration, 0);
    QElapsedTimer timer;
    // Parsing and filling in the configuration are done by now; the time covers the worker thread
    // from its start to its end.
    timer.start();
    worker.start();
    if (!worker.wait(60000))
        qFatal("the settings worker did not finish");
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Finishing is not enough: a reported problem, a critical error or a missing connection path
    // each make the run count as failed.
    if (!worker.getProblems().isEmpty() || worker.m_criticalError || configuration.getNewConnectionPath().isEmpty())
        return -1;
    return seconds;
}

// The fixture's root certificate, as the CA setting gets it.
QByteArray fixtureCertificate()
{
    const QByteArray xml = readFile(QString::fromLatin1(Fixture));
    const qsizetype start = xml.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = xml.indexOf("-----END CERTIFICATE-----");
    // A missing end marker gives -1, which is below any valid start, so the second test covers
    // that case as well as markers in the wrong order.
    if (start < 0 || end < start)
        return QByteArray();
    // mid stops just before the end marker, so the marker is added back together with a final
    // newline.
    return xml.mid(start, end - start) + "-----END CERTIFICATE-----\n";
}

// Takes the first 36 characters of lowercase hex digits and dashes that stand in parentheses, the
// form in which nmcli reports a new connection. Without a match the result is empty, which
// runNmcli treats as failure.
QString uuidOf(const QByteArray &nmcliOutput)
{
    static const QRegularExpression uuid(QStringLiteral("\\(([0-9a-f-]{36})\\)"));
    return uuid.match(QString::fromLocal8Bit(nmcliOutput)).captured(1);
}

// "nmcli connection add" of the connection the worker writes, then "delete":
// seconds for both processes, or -1.
double runNmcli(const QString &interface, const QString &caPath)
{
    // The settings mirror the fixture's profile by hand, so a change to the fixture has to be
    // repeated here for the comparison to stay fair.
    const ChildRun add = ChildRun::run(
        QStringLiteral("nmcli"),
        {"connection", "add", "type", "ethernet", "con-name", "Campus Wired", "ifname", interface, "autoconnect",
         "no", "802-1x.eap", "peap", "802-1x.phase2-auth", "mschapv2", "802-1x.identity", User, "802-1x.password",
         Password, "802-1x.anonymous-identity", "anonymous@example.edu", "802-1x.ca-cert", caPath});
    const QString uuid = uuidOf(add.output);
    if (!add.ok || uuid.isEmpty())
        return -1;
    // Deleted by uuid, so another connection with the same name is left alone.
    const ChildRun remove = ChildRun::run(QStringLiteral("nmcli"), {"connection", "delete", "uuid", uuid});
    return remove.ok ? add.seconds + remove.seconds : -1;
}

// Removes what the worker's last run left, so the yardstick starts clean.
void deleteConnectionsNamed(const QString &name)
{
    QProcess nmcli;
    nmcli.start(QStringLiteral("nmcli"), {"-g", "UUID,NAME", "connection", "show"});
    nmcli.waitForFinished(10000);
    const QStringList lines = QString::fromLocal8Bit(nmcli.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        // Each line reads uuid, colon, name. A uuid has no colon, so the first one ends it and the
        // rest of the line, further colons included, is compared as the name. Every connection
        // with that name is deleted.
        if (line.section(':', 1) == name)
            ChildRun::run(QStringLiteral("nmcli"), {"connection", "delete", "uuid", line.section(':', 0, 0)});
    }
}

// Watches the system bus with dbus-monitor while the worker runs, to count
// the method calls the NetworkManager double receives (its own call log also
// holds the calls it makes to itself, which cross no bus).
class BusWatch
{
public:
    // Returns once the monitor's first output has reached the file, so calls made after
    // construction are seen. The wait gives up after 5 seconds and carries on regardless.
    explicit BusWatch(const QString &outputPath) : m_path(outputPath)
    {
        m_monitor.setStandardOutputFile(m_path);
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {"--address", qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), "--monitor"});
        waitForLine("member=NameAcquired"); // the monitor is attached
    }

    // Ends the watch after a last call of our own has shown up, so nothing
    // the worker sent is still on its way.
    QByteArray finish()
    {
        const QDBusMessage marker = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
        // The call blocks until the bus has answered, and its line in the monitor's file then
        // shows that the output has caught up to this point.
        QDBusConnection::systemBus().call(marker);
        waitForLine("member=GetId");
        m_monitor.terminate();
        m_monitor.waitForFinished(5000);
        return readFile(m_path);
    }

private:
    // Reads the whole file again every 20 ms until the text appears or 5 seconds have passed. The
    // caller is not told which of the two happened.
    void waitForLine(const char *text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!readFile(m_path).contains(text) && timer.elapsed() < 5000)
            QThread::msleep(20);
    }

    QString m_path;
    QProcess m_monitor;
};

int countCallsTo(const QByteArray &monitorOutput, const QByteArray &destination)
{
    int calls = 0;
    for (const QByteArray &line : monitorOutput.split('\n')) {
        // The space after the destination makes the match exact: without it ":1.4" would also
        // count calls to ":1.42", and "org.freedesktop.DBus" those to longer names that begin with
        // it.
        if (line.startsWith("method call ") && line.contains(" destination=" + destination + " ")
            && !line.contains("member=GetId")) // the watch's own marker
            ++calls;
    }
    return calls;
}

// Adds up the settings in all sections of the first network's first profile, the one runWorker
// selects with its two zero indexes. A fixture that cannot be parsed gives 0, which measure
// rejects before dividing by it.
int settingCount()
{
    XMLConfigParser parser(nullptr);
    if (!parser.parse(QString::fromLatin1(Fixture)))
        return 0;
    ConfigProfile profile = parser.getNetworkItem(0).getProfile(0);
    int count = 0;
    // getNextSection moves an iterator held by the profile, so it is reset first and then called
    // exactly once per section.
    profile.resetSectionIterator();
    for (int i = 0; i < profile.getSectionCount(); ++i) {
        ConfigSection section = profile.getNextSection();
        count += section.countSettings(section.getId().toInt());
    }
    return count;
}

// "key value" lines of a child's output.
double value(const QByteArray &output, const char *key)
{
    for (const QByteArray &line : output.split('\n')) {
        // The space belongs to the match, so a key is not found at the start of a longer word.
        // "worker 0.250000" gives 0.25, while the "error worker ..." line of a failed child does
        // not match "worker".
        if (line.startsWith(QByteArray(key) + ' '))
            return line.mid(qstrlen(key) + 1).toDouble();
    }
    return -1;
}

// Runs this program in one of its child modes inside a harness script; its
// standard output, with its error output shown only when it failed.
QByteArray runInside(const QString &script, const QStringList &options, const QString &benchProgram,
                     const char *mode, int *status)
{
    // The wait has no time limit, since the harness and all the runs inside it have to finish. A
    // crash is reported as -1, and 77 is passed on quietly because measure has its own note for
    // it.
    QProcess child;
    child.start(script, options + QStringList{QStringLiteral("--"), benchProgram, QLatin1String(mode)});
    child.waitForFinished(-1);
    *status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    if (*status != 0 && *status != 77)
        std::fprintf(stderr, "%s failed:\n%s\n", mode, child.readAllStandardError().right(4000).constData());
    return child.readAllStandardOutput();
}

QString sourceScript(const char *name)
{
    return QStringLiteral(BH_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

} // namespace

int timingChild()
{
    // The device path goes to the worker and the interface name to nmcli, so the two variables
    // must describe the same device.
    const QString devicePath = qEnvironmentVariable("BH_REALNM_DEVICE_PATH");
    const QString interface = qEnvironmentVariable("BH_REALNM_IFACE");
    QTemporaryDir home;
    // The root certificate is installed under the home directory.
    qputenv("HOME", home.path().toLocal8Bit());
    const QString logPath = home.filePath(QStringLiteral("worker.log"));

    // The first run writes the connection; each timed run finds it by its
    // name, deletes it and writes it again, as add and delete do.
    if (runWorker(devicePath, logPath) < 0) {
        std::printf("error the worker did not write the connection: see %s\n", qPrintable(logPath));
        std::fputs(readFile(logPath).right(3000).constData(), stderr);
        return 1;
    }
    double worker = 1e9;
    // A failed run returns -1, which is below any time and therefore survives the minimum, so the
    // check for a negative value further down catches a failure in any of the runs. The nmcli loop
    // works the same way.
    for (int i = 0; i < Runs; ++i)
        worker = std::min(worker, runWorker(devicePath, logPath));
    deleteConnectionsNamed(QStringLiteral("Campus Wired"));

    const QString pem = home.filePath(QStringLiteral("bench-ca.pem"));
    const QString der = home.filePath(QStringLiteral("bench-ca.der"));
    if (!writeFile(pem, fixtureCertificate()))
        return 1;
    // This must come before the nmcli runs, which name the resulting DER file as their CA
    // certificate. Its time is also printed so that the parent can take the conversion off the
    // worker's time.
    const Measure openssl = Measure::best(Runs, QStringLiteral("openssl"),
                                          {"x509", "-inform", "PEM", "-in", pem, "-outform", "DER", "-out", der});

    double nmcli = 1e9;
    for (int i = 0; i < Runs; ++i)
        nmcli = std::min(nmcli, runNmcli(interface, der));
    if (worker < 0 || !openssl.ok || nmcli < 0) {
        std::printf("error worker %.3f openssl %d nmcli %.3f\n", worker, openssl.ok, nmcli);
        return 1;
    }
    // The three lines are printed together or not at all, so a parent that finds "worker" can rely
    // on the other two keys.
    std::printf("worker %.6f\nopenssl %.6f\nnmcli %.6f\n", worker, openssl.seconds, nmcli);
    return 0;
}

int callCountChild()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QDBusMessage add = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddEthernetDevice"));
    add.setArguments({QStringLiteral("bencheth0"), QStringLiteral("lo"), 30});
    const QDBusMessage reply = QDBusConnection::systemBus().call(add);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 1;
    const QVariant answer = reply.arguments().first();
    // The reply may carry the new device's path as an object path or as a plain string, and both
    // are accepted.
    const QString devicePath = answer.userType() == qMetaTypeId<QDBusObjectPath>()
                                   ? answer.value<QDBusObjectPath>().path()
                                   : answer.toString();

    const QString logPath = home.filePath(QStringLiteral("worker.log"));
    // Started after the device has been added, so that call is not counted as one of the worker's.
    BusWatch watch(home.filePath(QStringLiteral("monitor.txt")));
    const bool written = runWorker(devicePath, logPath) >= 0;
    const QByteArray monitored = watch.finish();
    if (!written) {
        std::fputs(readFile(logPath).right(3000).constData(), stderr);
        return 1;
    }
    // Proxies address the double by its unique name once they know it.
    const QByteArray owner =
        QDBusConnection::systemBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.NetworkManager")).value().toLatin1();
    // A message has one destination, so adding the counts for the well-known and the unique name
    // counts no call twice. The owner lookup above and the parse in settingCount come after the
    // watch has ended and do not affect the counts.
    std::printf("calls %d\nbus %d\nsettings %d\n",
                countCallsTo(monitored, "org.freedesktop.NetworkManager") + countCallsTo(monitored, owner),
                countCallsTo(monitored, "org.freedesktop.DBus"), settingCount());
    return 0;
}

Figure measure(const QString &benchProgram)
{
    Figure figure;
    figure.name = QStringLiteral("3 connection write");

    int status = 0;
    const QByteArray times = runInside(sourceScript("with-real-nm"), {}, benchProgram, "--write-timing", &status);
    // The scripts use 77 for an environment they cannot run in. There is nothing to compare
    // without the times, so the call count is not attempted either.
    if (status == 77) {
        figure.note = QStringLiteral("no network namespaces here: needs root");
        return figure;
    }
    const QByteArray calls = runInside(sourceScript("with-nm-double"), {"--generation", "0.9"}, benchProgram,
                                       "--write-calls", &status);

    const double worker = value(times, "worker");
    const double openssl = value(times, "openssl");
    const double nmcli = value(times, "nmcli");
    const double callCount = value(calls, "calls");
    const double busCalls = value(calls, "bus");
    const double settings = value(calls, "settings");
    // Either child's failure shows here as missing keys. Requiring nmcli and settings to be above
    // 0 also protects the two divisions below.
    if (worker <= 0 || nmcli <= 0 || callCount < 0 || settings <= 0) {
        figure.note = QStringLiteral("a half failed: ") + QString::fromLocal8Bit(times + calls).simplified();
        return figure;
    }

    // nmcli is handed a certificate that is already converted, so the conversion is taken off the
    // worker's time, and never below 0. A worker at 0.250 s with openssl at 0.010 s leaves 0.240
    // s; against 0.150 s for nmcli that is a ratio of 1.6, within the goal.
    const double ours = std::max(worker - openssl, 0.0);
    // Every call is a round trip: those to the bus itself (name-owner
    // tracking of the proxies) count as well as those to NetworkManager.
    const double perSetting = (callCount + busCalls) / settings;
    std::printf("worker:  %8.3f s check-and-write, of which openssl conversion %.3f s\n", worker, openssl);
    std::printf("nmcli:   %8.3f s connection add + delete\n", nmcli);
    std::printf("D-Bus:   %.0f calls to the NetworkManager double and %.0f to the bus for %.0f settings:"
                " %.2f round trips per setting (at most %.0f)\n",
                callCount, busCalls, settings, perSetting, CallsPerSettingGoal);

    figure.measured = true;
    figure.timeRatio = ours / nmcli;
    figure.ours = QStringLiteral("%1 s without openssl (%2 s with)").arg(ours, 0, 'f', 3).arg(worker, 0, 'f', 3);
    figure.yardstick = QStringLiteral("nmcli add + delete %1 s").arg(nmcli, 0, 'f', 3);
    // Both goals must hold. For example, 20 calls to NetworkManager and 4 to the bus for 10
    // settings make 2.4 round trips per setting, under the limit of 3.
    figure.met = figure.timeRatio <= TimeGoal && perSetting <= CallsPerSettingGoal;
    figure.note = QStringLiteral("%1 D-Bus round trips per setting").arg(perSetting, 0, 'f', 2);
    return figure;
}

} // namespace ConnectionWriteFigure
