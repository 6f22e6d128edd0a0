// Opening a web page with stand-ins for xdg-open and Firefox on PATH: each
// records how many arguments it got and the first, may wait for a release
// file, and ends with the status it is given. As root, homes of another user
// (nobody), of root and of nobody's making, with and without an invoking user
// (daemon, whose account names a home that exists): the stand-ins, and the
// handlers the real xdg-open finds in the home, record whom they ran as.
#include "core/Logger.h"
#include "desktop/UrlOpener.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString Url = QStringLiteral("https://portal.example/x?a=1&b=2");
const QString FailureLine = QStringLiteral("Unable to launch the browser!");

QString tryXdgOpen(const QString &url)
{
    return "Attempting to open the URL using xdg-open : xdg-open \"" + url + "\"";
}

QString tryFirefox(const QString &url)
{
    return "Attempting to open the URL using firefox : firefox \"" + url + "\"";
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeFolder(const QString &path, uid_t owner, mode_t mode)
{
    return ::mkdir(native(path).constData(), 0700) == 0 && ::chown(native(path).constData(), owner, owner) == 0
           && ::chmod(native(path).constData(), mode) == 0;
}

bool makeLink(const QString &path, const QString &target, uid_t owner)
{
    return ::symlink(native(target).constData(), native(path).constData()) == 0
           && ::lchown(native(path).constData(), owner, owner) == 0;
}

// A uid that no account has.
uid_t uidWithoutAccount()
{
    uid_t uid = 4000000;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// What `id -G` says for this process, or for the user named.
QString groupsOf(const QString &user = QString())
{
    QProcess id;
    id.start(QStringLiteral("/usr/bin/id"), user.isEmpty() ? QStringList{"-G"} : QStringList{"-G", user});
    return id.waitForFinished(5000) ? QString::fromUtf8(id.readAllStandardOutput()).trimmed() : QString();
}

// The homes of the rows as root: a folder of nobody's, of root's, or of a uid
// without an account, which HOME may reach through a link, or none.
enum class Home {
    Nobodys,
    LinkToNobodys,
    RootsOwn,
    LinkInNobodysFolderToRoots,
    RootsFolderInNobodys,
    RootsFolderOpenToAll,
    OfUidWithoutAccount,
    Missing,
};

// Takes the power to change users (CAP_SETUID, CAP_SETGID) from this thread
// while it lives, as a system that refuses the switch would: the processes it
// starts inherit the lack. Root's other powers stay.
class WithoutUserSwitching
{
public:
    WithoutUserSwitching()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_SETUID) | CAP_TO_MASK(CAP_SETGID));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutUserSwitching()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool isActive() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

// A supplementary group root is given for the test, which nobody else has.
constexpr gid_t RootsExtraGroup = 4242;

// Variables the rows as root set, put back after each.
const QList<QByteArray> RowVariables{"BROWSER",  "BH_ROOTS_OWN", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                     "SUDO_UID", "PKEXEC_UID"};

} // namespace

Q_DECLARE_METATYPE(Home)

class TestUrlOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_runs = 0;
    uid_t m_nobody = 0;
    // The user who started the wizard in the rows that have one.
    uid_t m_daemon = 0;
    QByteArray m_oldHome = qgetenv("HOME");
    std::vector<gid_t> m_oldGroups;
    QHash<QByteArray, QByteArray> m_oldVariables;

    QString logPath() { return m_dir.filePath(QStringLiteral("run%1.log").arg(++m_runs)); }

    QString rowFolder() { return m_dir.filePath(QStringLiteral("row%1").arg(++m_runs)); }

    // A stand-in that appends one line to the record folder: its name, whom
    // it runs as, its HOME, what reached it of $BROWSER, a variable of root's
    // own, the display and the session bus, and the folder it runs in.
    static void addRecordingStandIn(StandInCommands &commands, const QString &name, const QString &records,
                                    int status = 0)
    {
        commands.add(name, "printf '%s %s:%s|%s|%s|%s|%s|%s|%s\\n' '" + name.toUtf8() + "' \"$(/usr/bin/id -u)\" "
                           "\"$(/usr/bin/id -G)\" \"$HOME\" \"${BROWSER-}\" \"${BH_ROOTS_OWN-}\" \"${DISPLAY-}\" "
                           "\"${DBUS_SESSION_BUS_ADDRESS-}\" \"$(/bin/pwd)\" >> '"
                               + native(records) + "/record'\nexit "
                               + QByteArray::number(status));
        QFile::setPermissions(commands.path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther);
    }

    static QStringList records(const QString &folder)
    {
        QFile file(folder + QStringLiteral("/record"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A private folder the user the browser runs as may write to, for the
    // records.
    QString recordFolder(uid_t writer)
    {
        const QString folder = rowFolder();
        return makeFolder(folder, writer, 0700) ? folder : QString();
    }

    QString recordFolder() { return recordFolder(m_nobody); }

    QString busOf(const char *owner) const
    {
        return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus-%1").arg(QLatin1String(owner)));
    }

    // The stand-ins' own folder, open to the home's owner.
    static bool openToOthers(const StandInCommands &commands)
    {
        return ::chmod(native(commands.path(QString())).constData(), 0755) == 0;
    }

    // Makes the row's home; returns what HOME is set to, and in *real the
    // folder it leads to (empty: none is expected to be used).
    QString makeHome(Home kind, QString *real)
    {
        const QString row = rowFolder();
        if (!makeFolder(row, 0, 0755))
            return QString();
        const QString home = row + QStringLiteral("/home");
        const QString roots = row + QStringLiteral("/root");
        *real = QString();
        switch (kind) {
        case Home::Nobodys:
            *real = home;
            return makeFolder(home, m_nobody, 0700) ? home : QString();
        case Home::LinkToNobodys:
            *real = home;
            return makeFolder(home, m_nobody, 0700) && makeLink(row + "/link", home, m_nobody) ? row + "/link"
                                                                                               : QString();
        case Home::RootsOwn:
            *real = roots;
            return makeFolder(roots, 0, 0700) ? roots : QString();
        case Home::LinkInNobodysFolderToRoots:
            *real = roots;
            return makeFolder(roots, 0, 0700) && makeFolder(home, m_nobody, 0755)
                           && makeLink(home + "/link", roots, m_nobody)
                       ? home + "/link"
                       : QString();
        case Home::RootsFolderInNobodys:
            return makeFolder(home, m_nobody, 0755) && makeFolder(home + "/.certificates", 0, 0700)
                       ? home + "/.certificates"
                       : QString();
        case Home::RootsFolderOpenToAll:
            return makeFolder(roots, 0, 01777) ? roots : QString();
        case Home::OfUidWithoutAccount:
            return makeFolder(home, uidWithoutAccount(), 0700) ? home : QString();
        case Home::Missing:
            return home;
        }
        return QString();
    }

    // Only the shell's built-ins and absolute paths: PATH holds nothing but
    // the stand-ins.
    static void addStandIn(StandInCommands &commands, const QString &name, int status,
                           const QString &release = QString())
    {
        QByteArray body = "printf '%s|%s' \"$#\" \"$1\" > '" + QFile::encodeName(commands.path(name)) + ".args'\n";
        if (!release.isEmpty())
            body += "i=0\nwhile [ ! -e '" + QFile::encodeName(release) + "' ] && [ $i -lt 100 ]; do\n"
                    "/bin/sleep 0.1; i=$((i+1)); done\n";
        commands.add(name, body + "exit " + QByteArray::number(status));
    }

    static QByteArray recorded(const StandInCommands &commands, const QString &name)
    {
        QFile file(commands.path(name) + QStringLiteral(".args"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The log's first line is the program's version.
    static QStringList lines(Logger &logger) { return logger.getLines().mid(1); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Open to the home's owner of the rows run as root, who records there.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ExeGroup | QFile::ExeOther));
        const struct passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        m_nobody = nobody->pw_uid;
        const struct passwd *daemon = ::getpwnam("daemon");
        QVERIFY(daemon);
        m_daemon = daemon->pw_uid;
        if (::geteuid() == 0) {
            // Root here may have no supplementary group, and a switch that
            // kept root's groups would then look like one that dropped them.
            m_oldGroups.resize(size_t(::getgroups(0, nullptr)));
            QVERIFY(::getgroups(int(m_oldGroups.size()), m_oldGroups.data()) == int(m_oldGroups.size()));
            std::vector<gid_t> groups = m_oldGroups;
            groups.push_back(RootsExtraGroup);
            QVERIFY(::setgroups(groups.size(), groups.data()) == 0);
            QVERIFY(groupsOf().split(QLatin1Char(' ')).contains(QString::number(RootsExtraGroup)));
            QVERIFY(makeSocketFile(native(m_dir.filePath(QStringLiteral("bus-nobody"))), m_nobody));
            QVERIFY(makeSocketFile(native(m_dir.filePath(QStringLiteral("bus-daemon"))), m_daemon));
            QVERIFY(makeSocketFile(native(m_dir.filePath(QStringLiteral("bus-root"))), 0));
        }
        for (const QByteArray &name : RowVariables) {
            if (qEnvironmentVariableIsSet(name.constData()))
                m_oldVariables.insert(name, qgetenv(name.constData()));
        }
    }

    // As root, a home only root can change: the browser runs as today. No
    // row has an invoking user unless it says so.
    void init()
    {
        qunsetenv("SUDO_UID");
        qunsetenv("PKEXEC_UID");
        const QString home = m_dir.filePath(QStringLiteral("home%1").arg(++m_runs));
        QVERIFY(QDir().mkdir(home));
        QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("HOME", native(home));
    }

    void cleanup()
    {
        for (const QByteArray &name : RowVariables) {
            if (m_oldVariables.contains(name))
                qputenv(name.constData(), m_oldVariables.value(name));
            else
                qunsetenv(name.constData());
        }
    }

    void cleanupTestCase()
    {
        qputenv("HOME", m_oldHome);
        if (::geteuid() == 0)
            QVERIFY(::setgroups(m_oldGroups.size(), m_oldGroups.data()) == 0);
    }

    void opens_data()
    {
        QTest::addColumn<int>("xdgOpenStatus"); // -1: no xdg-open on PATH
        QTest::addColumn<int>("firefoxStatus"); // -1: no firefox on PATH
        QTest::addColumn<QStringList>("log");

        const QStringList noXdgOpen{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 127",
                                    "Unknown failure code.  Does xdg-open exist!?", tryFirefox(Url)};
        const QString firefoxFailed =
            QStringLiteral("Unable to start the web page with firefox.  There isn't much more we can do.  (Error %1)");

        QTest::newRow("xdg-open opens it") << 0 << 0 << QStringList{tryXdgOpen(Url)};
        QTest::newRow("xdg-open starts, has no handler: firefox")
            << 4 << 0
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 4",
                           "Error 4 = The action failed.", tryFirefox(Url)};
        QTest::newRow("xdg-open fails in an undocumented way: firefox")
            << 9 << 0
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 9",
                           "Unknown failure code.  Does xdg-open exist!?", tryFirefox(Url)};
        QTest::newRow("no xdg-open: firefox") << -1 << 0 << noXdgOpen;
        QTest::newRow("no browser at all") << -1 << -1 << (noXdgOpen + QStringList{firefoxFailed.arg(127), FailureLine});
        QTest::newRow("xdg-open and firefox both fail")
            << 3 << 1
            << QStringList{tryXdgOpen(Url), "Couldn't start with xdg-open.  Error code : 3",
                           "Error 3 = A required tool could not be found.", tryFirefox(Url), firefoxFailed.arg(1),
                           FailureLine};
    }

    void opens()
    {
        QFETCH(int, xdgOpenStatus);
        QFETCH(int, firefoxStatus);
        QFETCH(QStringList, log);
        StandInCommands commands;
        commands.hideSystemCommands();
        if (xdgOpenStatus >= 0)
            addStandIn(commands, QStringLiteral("xdg-open"), xdgOpenStatus);
        if (firefoxStatus >= 0)
            addStandIn(commands, QStringLiteral("firefox"), firefoxStatus);

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QTRY_COMPARE(lines(logger), log);
        if (xdgOpenStatus >= 0)
            QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        if (xdgOpenStatus != 0 && firefoxStatus >= 0)
            QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
        QTest::qWait(300);
        if (xdgOpenStatus == 0)
            QCOMPARE(recorded(commands, QStringLiteral("firefox")), QByteArray());
        QCOMPARE(lines(logger), log);
    }

    // xdg-open may run until the browser it started is closed: the caller
    // goes on at once. A failure soon after the start is xdg-open's own and
    // brings Firefox; one after the window is that browser closing, and a
    // second browser then would open a page the user has just closed.
    void onlyAnEarlyFailureFallsBack_data()
    {
        QTest::addColumn<int>("failsAfterMs");
        QTest::addColumn<bool>("firefox");
        QTest::newRow("fails after a second: firefox") << 1000 << true;
        QTest::newRow("the browser it ran is closed later: no firefox") << UrlOpener::FallbackWindowMs + 500 << false;
    }

    void onlyAnEarlyFailureFallsBack()
    {
        QFETCH(int, failsAfterMs);
        QFETCH(bool, firefox);
        StandInCommands commands;
        commands.hideSystemCommands();
        const QString release = m_dir.filePath(QStringLiteral("release%1").arg(m_runs));
        addStandIn(commands, QStringLiteral("xdg-open"), 4, release);
        addStandIn(commands, QStringLiteral("firefox"), 0);

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        QTest::qWait(failsAfterMs);
        QCOMPARE(lines(logger), QStringList{tryXdgOpen(Url)});

        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        if (firefox) {
            QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
            QVERIFY(lines(logger).contains(QStringLiteral("Error 4 = The action failed.")));
        } else {
            QTRY_COMPARE(lines(logger).size(), 2);
            QTest::qWait(500);
            QCOMPARE(recorded(commands, QStringLiteral("firefox")), QByteArray());
            QVERIFY2(!lines(logger).contains(FailureLine), qPrintable(lines(logger).join('\n')));
        }
    }

    // The forgotten-password link runs xdg-open alone: its failure brings no
    // second browser, and only a program that cannot start is logged.
    void withoutFallback_data()
    {
        QTest::addColumn<bool>("xdgOpen");
        QTest::newRow("xdg-open fails") << true;
        QTest::newRow("no xdg-open") << false;
    }

    void withoutFallback()
    {
        QFETCH(bool, xdgOpen);
        StandInCommands commands;
        commands.hideSystemCommands();
        if (xdgOpen)
            addStandIn(commands, QStringLiteral("xdg-open"), 4);
        addStandIn(commands, QStringLiteral("firefox"), 0);

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine, UrlOpener::Fallback::None);
        if (xdgOpen) {
            QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
            QTest::qWait(500);
            QCOMPARE(lines(logger), QStringList{tryXdgOpen(Url)});
        } else {
            QTRY_COMPARE(lines(logger), (QStringList{tryXdgOpen(Url), FailureLine}));
        }
        QTest::qWait(500);
        QCOMPARE(recorded(commands, QStringLiteral("firefox")), QByteArray());
    }

    // As root, whatever opens the page runs as the one who owns the home,
    // with that user's groups and HOME and the display, and none of root's
    // other variables; a home only root can change keeps root, with HOME
    // naming the folder checked rather than a link that could be re-pointed.
    // Any other home starts nothing, and the log gives the address.
    void runsAsTheHomesOwner_data()
    {
        QTest::addColumn<Home>("home");
        QTest::addColumn<int>("xdgOpenStatus");
        QTest::addColumn<QString>("runsAs"); // "nobody", "root", or empty: nothing runs

        QTest::newRow("nobody's home") << Home::Nobodys << 0 << "nobody";
        QTest::newRow("a link to nobody's home") << Home::LinkToNobodys << 0 << "nobody";
        QTest::newRow("nobody's home, xdg-open fails: firefox as nobody too") << Home::Nobodys << 4 << "nobody";
        QTest::newRow("root's own home") << Home::RootsOwn << 0 << "root";
        QTest::newRow("nobody's link to root's folder") << Home::LinkInNobodysFolderToRoots << 0 << "root";
        QTest::newRow("root's folder in nobody's home") << Home::RootsFolderInNobodys << 0 << "";
        QTest::newRow("root's folder that anyone may write to") << Home::RootsFolderOpenToAll << 0 << "";
        QTest::newRow("the home of a uid without an account") << Home::OfUidWithoutAccount << 0 << "";
        QTest::newRow("a home that is not there") << Home::Missing << 0 << "";
    }

    void runsAsTheHomesOwner()
    {
        QFETCH(Home, home);
        QFETCH(int, xdgOpenStatus);
        QFETCH(QString, runsAs);
        if (::geteuid() != 0)
            QSKIP("Homes of other users are made as root.");
        const QString folder = recordFolder();
        QString real;
        const QString path = makeHome(home, &real);
        QVERIFY(!folder.isEmpty() && !path.isEmpty());
        StandInCommands commands;
        addRecordingStandIn(commands, QStringLiteral("xdg-open"), folder, xdgOpenStatus);
        addRecordingStandIn(commands, QStringLiteral("firefox"), folder);
        QVERIFY(openToOthers(commands));
        qputenv("HOME", native(path));
        qputenv("BROWSER", "/bin/false");
        qputenv("BH_ROOTS_OWN", "1");
        qputenv("DISPLAY", ":bh");
        qputenv("DBUS_SESSION_BUS_ADDRESS", native(busOf("nobody")));

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QStringList expected;
        if (runsAs == QLatin1String("nobody")) {
            const QString line = QStringLiteral(" %1:%1|%2|||:bh|%3|%2").arg(m_nobody).arg(real, busOf("nobody"));
            expected << "xdg-open" + line;
            if (xdgOpenStatus != 0)
                expected << "firefox" + line;
        } else if (runsAs == QLatin1String("root")) {
            expected << QStringLiteral("xdg-open 0:%1|%2|/bin/false|1|:bh|%3|%4")
                            .arg(groupsOf(), real, busOf("nobody"), QDir::currentPath());
        }
        if (!expected.isEmpty())
            QTRY_COMPARE(records(folder).size(), expected.size());
        else
            QTRY_COMPARE(lines(logger).size(), 2);
        QTest::qWait(300);
        QCOMPARE(records(folder), expected);
        if (expected.isEmpty()) {
            QVERIFY2(lines(logger).constFirst().endsWith(QStringLiteral("Open this address in a browser yourself: ")
                                                         + Url),
                     qPrintable(lines(logger).join('\n')));
            QCOMPARE(lines(logger).constLast(), FailureLine);
        }
    }

    // As root on someone's behalf (sudo, pkexec), the browser is that user's,
    // whatever HOME says: root's own (plain sudo) or a third user's (sudo -E
    // with a HOME of someone else's). It runs in the home the account names,
    // and gets the session bus only when it is that user's socket. A value
    // that names no one else than root leaves the choice to the home.
    // sudoUid: SUDO_UID's value, "daemon" for daemon's uid; bus: whose socket
    // the session bus address names; runsAs: "daemon", "nobody" or "root".
    void runsAsTheInvoker_data()
    {
        QTest::addColumn<Home>("home");
        QTest::addColumn<QByteArray>("sudoUid");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("runsAs");
        QTest::addColumn<bool>("busPassed");

        QTest::newRow("plain sudo: root's home") << Home::RootsOwn << QByteArray("daemon") << "daemon" << "daemon"
                                                 << true;
        QTest::newRow("sudo -E: a third user's home")
            << Home::Nobodys << QByteArray("daemon") << "daemon" << "daemon" << true;
        QTest::newRow("root's session bus") << Home::RootsOwn << QByteArray("daemon") << "root" << "daemon" << false;
        QTest::newRow("the third user's session bus")
            << Home::Nobodys << QByteArray("daemon") << "nobody" << "daemon" << false;
        QTest::newRow("SUDO_UID of root: the home's owner") << Home::Nobodys << QByteArray("0") << "nobody"
                                                            << "nobody" << true;
        QTest::newRow("SUDO_UID a name: root's own home") << Home::RootsOwn << QByteArray("daemon ") << "root"
                                                          << "root" << true;
    }

    void runsAsTheInvoker()
    {
        QFETCH(Home, home);
        QFETCH(QByteArray, sudoUid);
        QFETCH(QString, bus);
        QFETCH(QString, runsAs);
        QFETCH(bool, busPassed);
        if (::geteuid() != 0)
            QSKIP("Homes of other users are made as root.");
        const QString folder = recordFolder(runsAs == QLatin1String("daemon") ? m_daemon : m_nobody);
        QString real;
        const QString path = makeHome(home, &real);
        QVERIFY(!folder.isEmpty() && !path.isEmpty());
        StandInCommands commands;
        addRecordingStandIn(commands, QStringLiteral("xdg-open"), folder);
        QVERIFY(openToOthers(commands));
        qputenv("HOME", native(path));
        qputenv("SUDO_UID", sudoUid == "daemon" ? QByteArray::number(m_daemon) : sudoUid);
        qputenv("DISPLAY", ":bh");
        qputenv("DBUS_SESSION_BUS_ADDRESS", native(busOf(bus.toLatin1().constData())));

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QTRY_COMPARE(records(folder).size(), 1);
        const QString passed = busPassed ? busOf(bus.toLatin1().constData()) : QString();
        QString expected;
        if (runsAs == QLatin1String("daemon")) {
            const QString accountHome = QFile::decodeName(::getpwuid(m_daemon)->pw_dir);
            expected = QStringLiteral("xdg-open %1:%2|%3|||:bh|%4|%3")
                           .arg(QString::number(m_daemon), groupsOf(QStringLiteral("daemon")), accountHome, passed);
            QVERIFY2(lines(logger).contains(QStringLiteral("The browser is started as daemon (uid %1), who started "
                                                           "the wizard, not as root.")
                                                .arg(m_daemon)),
                     qPrintable(lines(logger).join('\n')));
        } else if (runsAs == QLatin1String("nobody")) {
            expected = QStringLiteral("xdg-open %1:%1|%2|||:bh|%3|%2").arg(m_nobody).arg(real, passed);
        } else {
            expected = QStringLiteral("xdg-open 0:%1|%2|||:bh|%3|%4").arg(groupsOf(), real, passed, QDir::currentPath());
        }
        QCOMPARE(records(folder), QStringList{expected});
    }

    // The real xdg-open, as root with nobody's home: the web-page handler that
    // home names, or a $BROWSER from root's environment, runs as nobody or not
    // at all; Firefox, tried when nothing else opened the page, as nobody too.
    void theHomesHandlersRunAsItsOwner_data()
    {
        QTest::addColumn<bool>("mimeApps");
        QTest::addColumn<bool>("browserVariable");
        QTest::newRow("a handler in mimeapps.list") << true << false;
        QTest::newRow("$BROWSER") << false << true;
        QTest::newRow("both") << true << true;
    }

    void theHomesHandlersRunAsItsOwner()
    {
        QFETCH(bool, mimeApps);
        QFETCH(bool, browserVariable);
        if (::geteuid() != 0)
            QSKIP("Homes of other users are made as root.");
        if (!QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            QSKIP("xdg-open is not installed.");
        const QString folder = recordFolder();
        QString home;
        QVERIFY(!folder.isEmpty() && !makeHome(Home::Nobodys, &home).isEmpty());
        StandInCommands commands;
        addRecordingStandIn(commands, QStringLiteral("firefox"), folder);
        // The user's own program, which the home's handler names.
        StandInCommands users;
        addRecordingStandIn(users, QStringLiteral("handler"), folder);
        QVERIFY(openToOthers(commands) && openToOthers(users));
        const QString handler = users.path(QStringLiteral("handler"));
        const QString applications = home + QStringLiteral("/.local/share/applications");
        QVERIFY(QDir().mkpath(applications) && QDir().mkpath(home + QStringLiteral("/.config")));
        QFile desktop(applications + QStringLiteral("/handler.desktop"));
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=" + native(handler) + " %u\n");
        desktop.close();
        if (mimeApps) {
            QFile list(home + QStringLiteral("/.config/mimeapps.list"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[Default Applications]\nx-scheme-handler/https=handler.desktop\n");
        }
        QVERIFY(QProcess::execute(QStringLiteral("/bin/chown"), {QStringLiteral("-R"), QString::number(m_nobody),
                                                                 home + QStringLiteral("/.local"),
                                                                 home + QStringLiteral("/.config")})
                == 0);
        qputenv("HOME", native(home));
        // A display, for xdg-open to look for a handler; none is used.
        qputenv("DISPLAY", ":bh");
        if (browserVariable)
            qputenv("BROWSER", native(handler));

        Logger logger(logPath());
        UrlOpener::open(&logger, Url, FailureLine);
        QTRY_VERIFY_WITH_TIMEOUT(!records(folder).isEmpty(), 10000);
        QTest::qWait(500);
        const QStringList ran = records(folder);
        for (const QString &line : ran)
            QVERIFY2(line.section(QLatin1Char(' '), 1).startsWith(QStringLiteral("%1:").arg(m_nobody)),
                     qPrintable(ran.join('\n')));
        if (mimeApps)
            QVERIFY2(ran.constFirst().startsWith(QStringLiteral("handler ")), qPrintable(ran.join('\n')));
    }

    // The account is found but the system refuses the switch (no power to
    // change users, as in some containers): the child ends before anything
    // runs, Firefox is not tried as root instead, and the log gives the
    // address.
    void aRefusedSwitchStartsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("Homes of other users are made as root.");
        const QString folder = recordFolder();
        QString home;
        QVERIFY(!folder.isEmpty() && !makeHome(Home::Nobodys, &home).isEmpty());
        StandInCommands commands;
        addRecordingStandIn(commands, QStringLiteral("xdg-open"), folder);
        addRecordingStandIn(commands, QStringLiteral("firefox"), folder);
        QVERIFY(openToOthers(commands));
        qputenv("HOME", native(home));

        Logger logger(logPath());
        {
            WithoutUserSwitching refused;
            if (!refused.isActive())
                QSKIP("The power to change users cannot be taken from this thread.");
            UrlOpener::open(&logger, Url, FailureLine);
        }
        QTRY_VERIFY(lines(logger).contains(FailureLine));
        QTest::qWait(300);
        QCOMPARE(records(folder), QStringList());
        QVERIFY2(lines(logger).at(lines(logger).size() - 2).endsWith(
                     QStringLiteral("Open this address in a browser yourself: ") + Url),
                 qPrintable(lines(logger).join('\n')));
    }

    // The log may be gone when the outcome comes (a dialog closed, a window
    // ended): Firefox is still tried, and nothing is written to the old log.
    void theLogGoesFirst()
    {
        StandInCommands commands;
        commands.hideSystemCommands();
        const QString release = m_dir.filePath(QStringLiteral("release-log"));
        addStandIn(commands, QStringLiteral("xdg-open"), 4, release);
        addStandIn(commands, QStringLiteral("firefox"), 1);

        auto logger = std::make_unique<Logger>(logPath());
        UrlOpener::open(logger.get(), Url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + Url.toUtf8());
        logger.reset();
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        QTRY_COMPARE(recorded(commands, QStringLiteral("firefox")), "1|" + Url.toUtf8());
        QTest::qWait(200);
    }

    // Shell syntax in a URL reaches the browser unchanged as one argument.
    void theUrlIsOneArgument()
    {
        StandInCommands commands;
        addStandIn(commands, QStringLiteral("xdg-open"), 0);
        const QString marker = m_dir.filePath(QStringLiteral("injected"));
        const QString url = "http://h/a b\"c'd;touch " + marker + "&$(touch " + marker + ")`touch " + marker + "`|x";

        Logger logger(logPath());
        UrlOpener::open(&logger, url, FailureLine);
        QTRY_COMPARE(recorded(commands, QStringLiteral("xdg-open")), "1|" + url.toUtf8());
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
