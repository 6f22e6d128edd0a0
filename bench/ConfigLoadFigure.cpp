/*
 * Measures how long a full configuration load takes and how much memory it needs, against two
 * other readers of the same generated file. The parent calls measure, which registers the mock
 * devices, then has measureSides generate a configuration, place it beside a copy of the bench
 * program and run the three children in turn. The copy ends up in loadChild, whose single output
 * line and exit status carry the result back. The parent and the child agree only on file names in
 * the copy's directory and on the order of the fields in that line, so both ends must change
 * together.
 */
#include "bench/ConfigLoadFigure.h"

#include "bench/BenchFiles.h"
#include "bench/ChildRun.h"
#include "core/ConfigChecksum.h"
#include "core/Logger.h"
#include "core/OsReleaseInfo.h"
#include "core/config/Configuration.h"
#include "core/config/ThreadLoadConfig.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace ConfigLoadFigure {

namespace {

// Each side of a comparison runs this many times, and Measure::best keeps the shortest time and
// the largest peak.
constexpr int Runs = 3;
// A configuration four times as large may take at most this much longer.
constexpr double LinearityLimit = 4.4;
// Both goals are upper limits that a ratio may equal: load time over the bare reader's time, and
// load peak over xmllint's peak.
constexpr double TimeGoal = 1.5;
constexpr double MemoryGoal = 1.0;

// Ids of the settings a real profile carries, repeated as needed.
const char *const settingIds[] = {"40038", "40039", "40040", "40041", "40043", "40012", "40025", "40013",
                                  "40014", "40015", "40046", "61302", "80004", "80020", "80024"};

// The id is picked by index modulo 15, the length of settingIds, so index 17 gets entry 2,
// "40040". Adding or removing an id means changing the 15 too, or entries go unused or the read
// runs past the array.
void writeSetting(QTextStream &out, int network, int index)
{
    out << "              <setting id=\"" << settingIds[index % 15]
        << "\" is_required=\"true\" can_auto_fix=\"true\">\n"
        << "                <incorrect_text>Setting " << index << " of network " << network
        << " is not as the network needs it.</incorrect_text>\n"
        << "                <required_value>1</required_value>\n"
        << "                <additional_value>campus-secure-" << network << "</additional_value>\n"
        << "              </setting>\n";
}

// Profiles alternate between wired (TYPE 1) and wireless (TYPE 2).
void writeProfile(QTextStream &out, int network, int profile, int settings)
{
    out << "        <profile pre_runas=\"false\" post_runas=\"false\" show_pre_creds=\"1\">\n"
        << "          <name>Profile " << profile << "</name>\n"
        << "          <pre_transition_script>echo configuring</pre_transition_script>\n"
        << "          <conditions>\n"
        << "            <condition key=\"OS\" operator=\"EQ\">Ubuntu</condition>\n"
        << "            <condition key=\"VERSION\" operator=\"GE\">11.10</condition>\n"
        << "            <condition key=\"TYPE\" operator=\"EQ\">" << (profile % 2 + 1) << "</condition>\n"
        << "          </conditions>\n"
        << "          <sections>\n";
    // Settings are dealt out to the three sections in turn. With 7 settings, section 0 gets 0, 3
    // and 6, section 1 gets 1 and 4, and section 2 gets 2 and 5. With fewer than three settings
    // the later sections are written empty.
    for (int section = 0; section < 3; ++section) {
        out << "            <section id=\"" << section << "\">\n";
        for (int i = section; i < settings; i += 3)
            writeSetting(out, network, i);
        out << "            </section>\n";
    }
    out << "          </sections>\n"
        << "          <options><option id=\"300\">Welcome to network " << network << "</option></options>\n"
        << "        </profile>\n";
}

} // namespace

// Each call blocks for its answer, and an error reply or a timeout counts as a refusal. The Wi-Fi
// device is not requested once the Ethernet one has been refused.
bool addDevices()
{
    const auto add = [](const char *method, const char *name) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                           QStringLiteral("/org/freedesktop"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QLatin1String(method));
        call.setArguments({QLatin1String(name), QStringLiteral("lo"), 30});
        return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
    };
    return add("AddEthernetDevice", "bencheth0") && add("AddWiFiDevice", "benchwlan0");
}

namespace {

// The results for one configuration size. A failed setup is reported through load.ok alone, while
// reader and lint keep their initial ok of true, so load has to be checked before the other two
// are used.
struct Sides
{
    Measure load;
    Measure reader;
    Measure lint;
    double sizeMiB = 0;
};

// Puts the configuration and a copy of the bench program in a directory of
// their own (the load reads the file from its program's directory) and
// measures both sides.
Sides measureSides(const QString &benchProgram, int networks, int profiles, int settings)
{
    Sides sides;
    // The directory is deleted when this function returns, so every child that reads from it has
    // to finish before then; Measure::best waits for each one.
    QTemporaryDir dir;
    // The file's bytes are let go before the children start (see ChildRun).
    QByteArray bytes = generate(networks, profiles, settings);
    sides.sizeMiB = bytes.size() / 1048576.0;
    const QString copy = placeBesideConfiguration(benchProgram, QStringLiteral("bench-load"), dir.path(), bytes);
    bytes = QByteArray();
    if (copy.isEmpty()
        || !writeRelease(dir.path())) {
        // No child has run at this point, so load.output is empty and the caller's failure note
        // ends without any detail.
        sides.load.ok = false;
        return sides;
    }
    const QString file = dir.filePath(QStringLiteral("network_config.xml"));
    sides.load = Measure::best(Runs, copy, {QStringLiteral("--load-child")});
    // The reader program is looked up beside the original bench program, not beside the copy, and
    // gets the file as an argument because it does not share the copy's directory.
    sides.reader = Measure::best(Runs, QFileInfo(benchProgram).dir().filePath(QStringLiteral("bench_xmlreader")),
                                 {file});
    sides.lint = Measure::best(Runs, QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    return sides;
}

} // namespace

// Builds the document with "@" where the checksum belongs, computes the checksum over that text
// and then puts it in place of the mark. The size grows with networks x profiles x settings, so
// four times the networks gives nearly four times the bytes.
QByteArray generate(int networks, int profiles, int settings)
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contents>\n  <content>\n"
        << "    <network subnets=\"10.20.0.0/16\" version=\"5.0\" gui_flags=\"0\">\n"
        << "      <name>Benchmark University</name>\n"
        << "      <server_address>https://enroll.example.edu</server_address>\n"
        << "      <network_items>\n";
    for (int network = 0; network < networks; ++network) {
        // With 5 networks, 0 to 3 are hidden and 4 is visible; a single network is visible.
        const bool hidden = network != networks - 1;
        out << "      <network_item is_hidden=\"" << (hidden ? "true" : "false")
            << "\" enable_remote_upload=\"7\" completion_behavior=\"1\" conflict=\"0\" migration_behavior=\"1\">\n"
            << "        <name>Network " << network << "</name>\n"
            << "        <description>Secure wireless network number " << network << ".</description>\n"
            << "        <validation_url>http://portal.example.edu/ok.html</validation_url>\n"
            << "        <message>Please <b>save your work</b> first.<br/>Thank you.</message>\n"
            << "        <profiles>\n";
        for (int profile = 0; profile < profiles; ++profile)
            writeProfile(out, network, profile, settings);
        out << "        </profiles>\n      </network_item>\n";
    }
    out << "      </network_items>\n"
        << "      <options><option id=\"334\">20</option></options>\n"
        << "    </network>\n  </content>\n  <checksum>@</checksum>\n</contents>\n";
    // The stream buffers its text, so without the flush bytes could lack the end of the document
    // when the checksum is computed.
    out.flush();
    const QByteArray checksum = computeConfigChecksum(QString::fromUtf8(bytes));
    // The search runs from the end, where the checksum element stands, so an "@" in the text
    // before it would not be replaced by mistake.
    bytes.replace(bytes.lastIndexOf('@'), 1, checksum);
    return bytes;
}

// The values satisfy the conditions writeProfile puts in every profile: OS equal to Ubuntu and
// VERSION at least 11.10. A change to either side has to keep them matching.
bool writeRelease(const QString &directory)
{
    return writeFile(QDir(directory).filePath(QStringLiteral("lsb-release")),
                     "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n");
}

// The lsb-release name must match the one writeRelease uses. Nothing here writes a file called
// no-os-release, so that path keeps the host's own os-release out of the child's view.
OsReleaseInfo::Files releaseBesideProgram()
{
    const QDir here(QCoreApplication::applicationDirPath());
    OsReleaseInfo::Files release;
    release.lsbRelease = here.filePath(QStringLiteral("lsb-release"));
    release.osRelease = here.filePath(QStringLiteral("no-os-release"));
    return release;
}

// The parser and the configuration get the same release files and the same logger. All of them
// live on this stack and are used by the thread, so the function must not return before the thread
// has ended.
int loadChild()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const OsReleaseInfo::Files release = releaseBesideProgram();
    Logger logger(here.filePath(QStringLiteral("load.log")));
    XMLConfigParser document(&logger, release);
    Configuration configuration(&logger, release);
    ThreadLoadConfig thread(&document, &configuration, &logger);
    thread.start(QThread::LowPriority);
    // The results are read only after the wait, when the thread can no longer be changing them.
    thread.wait();
    // measure splits this line at single spaces and reads the fields by position, so their order
    // and separators are fixed.
    std::printf("%d %d %d %d\n", thread.getErrorCode(), thread.getChecksumOk() ? 1 : 0, thread.getNextPage(),
                document.getNetworkItemCount());
    // A load error gives a nonzero status, which ends Measure::best at once with this run's output
    // kept for the note. A wrong checksum alone does not change the status; measure finds that in
    // the printed line.
    return thread.getErrorCode() == ThreadLoadConfig::NoError ? 0 : 1;
}

// Every early return leaves a note that says which step failed. The ratios are computed only after
// all three base children have succeeded, so none of them divides by the time or peak of a failed
// run.
Figure measure(const QString &benchProgram, int networks, int profiles, int settings)
{
    Figure figure;
    figure.name = QStringLiteral("1 configuration load");
    if (!addDevices()) {
        figure.note = QStringLiteral("the NetworkManager double did not take the devices");
        return figure;
    }

    const Sides base = measureSides(benchProgram, networks, profiles, settings);
    std::printf("configuration: %d networks x %d profiles x %d settings, %.1f MiB\n", networks, profiles, settings,
                base.sizeMiB);
    if (!base.load.ok) {
        figure.note = QStringLiteral("the load failed: ") + QString::fromLocal8Bit(base.load.output.trimmed());
        return figure;
    }
    if (!base.reader.ok) {
        figure.note = QStringLiteral("bench_xmlreader failed (is it built beside bench?)");
        return figure;
    }
    if (!base.lint.ok) {
        figure.note = QStringLiteral("xmllint --noout failed (Debian package libxml2-utils)");
        return figure;
    }
    // "error checksum page items": the load must have read the file whole and
    // found its checksum right, or the figure measures a short cut.
    const QList<QByteArray> result = base.load.output.trimmed().split(' ');
    // value() gives an empty array for a missing field, so a short line makes the load incomplete
    // instead of reading out of range. For 20 networks, "0 1 5 20" is complete and "0 1 5 19" is
    // not.
    const bool complete = result.value(0) == "0" && result.value(1) == "1" && result.value(3).toInt() == networks;
    std::printf("load:    %8.3f s  %7.1f MiB peak  (error %s, checksum %s, next page %s, %s items)\n",
                base.load.seconds, base.load.peakMiB(), result.value(0).constData(),
                result.value(1) == "1" ? "right" : "WRONG", result.value(2).constData(),
                result.value(3).constData());
    std::printf("reader:  %8.3f s  %7.1f MiB peak  (bare QXmlStreamReader pass)\n", base.reader.seconds,
                base.reader.peakMiB());
    std::printf("xmllint: %8.3f s  %7.1f MiB peak\n", base.lint.seconds, base.lint.peakMiB());

    const Sides large = measureSides(benchProgram, networks * 4, profiles, settings);
    // A failed larger load gives a growth of 0, which linear rejects below. With 0.50 s for the
    // base, 2.10 s is a growth of 4.2 and passes the limit of 4.4, while 2.25 s is 4.5 and fails.
    const double growth = large.load.ok ? large.load.seconds / base.load.seconds : 0;
    std::printf("linearity: %.1f MiB in %.3f s, %.2fx the time of %.1f MiB (at most %.1fx)\n", large.sizeMiB,
                large.load.seconds, growth, base.sizeMiB, LinearityLimit);

    figure.measured = true;
    figure.timeRatio = base.load.seconds / base.reader.seconds;
    // Converted to double first, because dividing the two integers would cut the ratio down to a
    // whole number.
    figure.memoryRatio = double(base.load.peakKb) / double(base.lint.peakKb);
    const double lintRatio = base.load.seconds / base.lint.seconds;
    const bool timeMet = figure.timeRatio <= TimeGoal;
    const bool memoryMet = figure.memoryRatio <= MemoryGoal;
    const bool linear = growth > 0 && growth <= LinearityLimit;
    std::printf("time:   %.2fx the bare reader pass (at most %.1fx): %s  (xmllint --noout: %.2fx, for the record)\n",
                figure.timeRatio, TimeGoal, goalVerdict(timeMet), lintRatio);
    std::printf("memory: %.2fx xmllint's peak (at most %.1fx): %s\n", figure.memoryRatio, MemoryGoal,
                goalVerdict(memoryMet));

    figure.ours = QStringLiteral("%1 s, %2 MiB").arg(base.load.seconds, 0, 'f', 3).arg(base.load.peakMiB(), 0, 'f', 1);
    figure.yardstick = QStringLiteral("bare QXmlStreamReader pass %1 s; xmllint --noout %2 s, %3 MiB")
                           .arg(base.reader.seconds, 0, 'f', 3)
                           .arg(base.lint.seconds, 0, 'f', 3)
                           .arg(base.lint.peakMiB(), 0, 'f', 1);
    // All four conditions must hold. The time ratio to xmllint appears in the output and in the
    // note but decides nothing.
    figure.met = complete && timeMet && memoryMet && linear;
    figure.note = QStringLiteral("time against the reader, memory against xmllint; xmllint %1x time; 4x size: %2x time")
                      .arg(lintRatio, 0, 'f', 2)
                      .arg(growth, 0, 'f', 2);
    if (!complete)
        figure.note += QStringLiteral("; the load was incomplete");
    return figure;
}

} // namespace ConfigLoadFigure
