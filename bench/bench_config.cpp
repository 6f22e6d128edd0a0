// Benchmark of the configuration reader: generates a large configuration,
// parses it in a child process of its own and reports the parse time and the
// growth of peak memory, beside the time and peak memory of
// "xmllint --noout" on the same file.
//
//   bench_config [NETWORKS PROFILES SETTINGS]     default 500 4 30

#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>

#include <algorithm>
#include <cstdio>

// POSIX leaves this declaration to the program. measureXmllint() passes it on so that xmllint runs
// with this process's environment.
extern char **environ;

namespace {

constexpr int Runs = 3;

// The result for one side: the shortest time and the largest peak, which may come from different
// runs. Negative seconds mean that the side could not be measured.
struct Measure
{
    double seconds = 0;
    long peakKb = 0;
};

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kilobytes and is a high-water mark: it does not fall when memory is
    // freed.
    return usage.ru_maxrss;
}

// Ids and values of the settings a real profile carries, repeated as needed.
const char *const settingIds[] = {"40038", "40039", "40040", "40041", "40043", "40012", "40025", "40013",
                                  "40014", "40015", "40046", "61302", "80004", "80020", "80024"};

void writeSetting(QTextStream &out, int network, int index)
{
    // The ids repeat after 15, the length of settingIds: index 17 takes entry 2, "40040". The two
    // numbers must change together.
    out << "              <setting id=\"" << settingIds[index % 15]
        << "\" is_required=\"true\" can_auto_fix=\"true\">\n"
        << "                <incorrect_text>Setting " << index << " of network " << network
        << " is not as the network needs it.</incorrect_text>\n"
        << "                <required_value>1</required_value>\n"
        << "                <additional_value>campus-secure-" << network << "</additional_value>\n"
        << "              </setting>\n";
}

// Writes one profile with its conditions and three sections. The TYPE condition alternates with
// the profile number: profile 0 asks for 1, profile 1 for 2, profile 2 for 1 again.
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
    for (int section = 0; section < 3; ++section) {
        out << "            <section id=\"" << section << "\">\n";
        // Deals the settings out in steps of three, so each is written once: with 30, section 0
        // gets 0, 3, up to 27, ten in all. With fewer than three settings the last sections stay
        // empty.
        for (int i = section; i < settings; i += 3)
            writeSetting(out, network, i);
        out << "            </section>\n";
    }
    out << "          </sections>\n"
        << "          <options><option id=\"300\">Welcome to network " << network << "</option></options>\n"
        << "        </profile>\n";
}

// Streams the document straight to the file, so its size grows with the product of the counts: 500
// x 4 x 30 makes 60000 settings. The texts go out as written, without escaping, so new ones must
// already be valid XML.
bool generate(const QString &path, int networks, int profiles, int settings)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contents>\n  <content>\n"
        << "    <network subnets=\"10.20.0.0/16\" version=\"5.0\" gui_flags=\"0\">\n"
        << "      <name>Benchmark University</name>\n"
        << "      <server_address>https://enroll.example.edu</server_address>\n"
        << "      <network_items>\n";
    for (int network = 0; network < networks; ++network) {
        out << "      <network_item is_hidden=\"false\" enable_remote_upload=\"7\" completion_behavior=\"1\" "
               "conflict=\"0\" migration_behavior=\"1\">\n"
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
        << "    </network>\n  </content>\n  <checksum>0</checksum>\n</contents>\n";
    // QTextStream buffers its output, so a failed write, such as on a full disk, may show only
    // after this flush. The checks below must follow it.
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFile::NoError;
}

// Child mode: parse once and print "seconds peak-growth-kb items".
int parseOnce(const QString &path, const QString &logPath)
{
    Logger logger(logPath);
    XMLConfigParser document(&logger);
    // Read after the logger and parser exist, so that their own construction is not counted as
    // growth.
    const long before = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    const bool ok = document.parse(path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Only growth beyond the earlier peak shows: 20000 kB before and 95000 kB after give 75000.
    const long growth = peakRssKb() - before;
    // Printed even when the parse failed; the exit status tells the parent which it was.
    std::printf("%.6f %ld %d\n", seconds, growth, document.getNetworkItemCount());
    return ok ? 0 : 1;
}

// Starts a new process for each run because the peak never falls: a second parse in the same
// process would reuse memory already counted and show little growth.
Measure measureParse(const QString &path, const QString &logPath, int *items)
{
    // The huge start value lets the first real time replace it.
    Measure best{1e9, 0};
    for (int run = 0; run < Runs; ++run) {
        QProcess child;
        // Starts this same program again; main() sees --parse and goes to parseOnce().
        child.start(QCoreApplication::applicationFilePath(), {"--parse", path, logPath});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        // One bad run gives up the whole side, rather than reporting the best of those that
        // worked.
        if (child.exitCode() != 0 || fields.size() != 3)
            return Measure{-1, -1};
        best.seconds = std::min(best.seconds, fields[0].toDouble());
        best.peakKb = std::max(best.peakKb, fields[1].toLong());
        *items = fields[2].toInt();
    }
    return best;
}

// Runs xmllint directly (no shell) and takes its wall time and peak memory
// from the kernel's accounting of the child.
Measure measureXmllint(const QString &path)
{
    Measure best{1e9, 0};
    const QByteArray file = QFile::encodeName(path);
    for (int run = 0; run < Runs; ++run) {
        char program[] = "xmllint";
        char noout[] = "--noout";
        // The argument type wants non-const pointers, hence the cast. The bytes belong to file,
        // which outlives the call.
        char *argv[] = {program, noout, const_cast<char *>(file.constData()), nullptr};
        QElapsedTimer timer;
        timer.start();
        pid_t pid = 0;
        // Returns an error number instead of setting errno. A missing xmllint ends here or as a
        // non-zero exit status below; both give the same negative result.
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0)
            return Measure{-1, -1};
        int status = 0;
        rusage usage{};
        // Reaps the child and reports the usage of this one process. RUSAGE_CHILDREN would give
        // the largest peak among all children waited for, the parser's runs included.
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Measure{-1, -1};
        best.seconds = std::min(best.seconds, timer.nsecsElapsed() / 1e9);
        best.peakKb = std::max(best.peakKb, usage.ru_maxrss);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Checked before the counts are read, since the child's arguments are paths and not numbers.
    if (args.size() == 3 && args[0] == QLatin1String("--parse"))
        return parseOnce(args[1], args[2]);

    // Missing arguments take their defaults, so "bench_config 100" means 100 4 30. Text that is
    // not a number becomes 0 and leads to the usage message.
    const int networks = args.value(0, "500").toInt();
    const int profiles = args.value(1, "4").toInt();
    const int settings = args.value(2, "30").toInt();
    QTemporaryDir dir;
    const QString path = dir.filePath("network_config.xml");
    if (networks <= 0 || profiles <= 0 || settings <= 0 || !generate(path, networks, profiles, settings)) {
        std::fprintf(stderr, "usage: bench_config [NETWORKS PROFILES SETTINGS]\n");
        return 2;
    }
    const double sizeMb = QFileInfo(path).size() / 1048576.0;

    int items = 0;
    const Measure parse = measureParse(path, dir.filePath("bench.log"), &items);
    const Measure lint = measureXmllint(path);
    std::printf("configuration: %d networks x %d profiles x %d settings, %.1f MiB\n", networks, profiles,
                settings, sizeMb);
    // The item count is compared too, so a parse that reports success but lost networks is not
    // timed as a good one.
    if (parse.seconds < 0 || items != networks) {
        std::fprintf(stderr, "the parse failed\n");
        return 1;
    }
    std::printf("XMLConfigParser::parse  %8.3f s   peak memory +%7.1f MiB (%.1f x file size)\n", parse.seconds,
                parse.peakKb / 1024.0, parse.peakKb / 1024.0 / sizeMb);
    // A missing yardstick is no failure: the parser's own figures are already printed, so the exit
    // status stays 0.
    if (lint.seconds < 0) {
        std::printf("xmllint --noout          not available (Debian package libxml2-utils)\n");
        return 0;
    }
    std::printf("xmllint --noout          %8.3f s   peak memory  %7.1f MiB (whole process)\n", lint.seconds,
                lint.peakKb / 1024.0);
    // Above 1 the parser is slower: 1.2 s against 0.4 s prints 3.00. The parser's time covers
    // parse() alone, while xmllint's includes starting its process.
    std::printf("parse time / xmllint time: %.2f\n", parse.seconds / lint.seconds);
    return 0;
}
