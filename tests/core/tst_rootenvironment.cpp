// The environment a run as root keeps: the allow-list of what the display,
// the buses, the home and the locale need, the values root can vouch for
// (sockets, files and a folder of each owner that matters made in a private
// folder), the invoking user, the system's PATH, and the names dropped in the
// log with why but without their values; a normal user's environment as it
// came. The class decides over a given list; the process's own environment is
// replaced in a child.

#include "core/Invoker.h"
#include "core/RootEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace {

// The argument that turns this same binary into the child of appliedToTheProcess().
const char *const ApplyChild = "--apply";

// In the child, as root: the environment cut, then printed one entry a line,
// with the temporary folder the run's working folder would go to.
int applyAndPrint()
{
    // An exit code of its own, so a refused cut fails the parent's check of the exit code instead
    // of looking like an odd environment.
    if (!RootEnvironment::ofThisProcess().apply())
        return 3;
    for (char **entry = environ; *entry; ++entry)
        printf("%s\n", *entry);
    // Qt takes this folder from TMPDIR and falls back to /tmp without it, so the line shows
    // whether the variable is really gone from the process.
    printf("temporary folder %s\n", qPrintable(QDir::tempPath()));
    return 0;
}

// An unknown name gives uid_t(-1). Callers must check for it: chown takes that value as "leave the
// owner alone", and a fixture would silently stay root's.
uid_t uidOf(const char *name)
{
    const struct passwd *entry = ::getpwnam(name);
    return entry ? entry->pw_uid : uid_t(-1);
}

// A uid that no account has.
uid_t uidWithoutAccount()
{
    uid_t uid = 4000000;
    // Walks upward until the account database has no entry, as even a high number may be taken.
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// The mode is set with chmod at the end because mkdir applies the umask: with 022, a folder asked
// for as 0777 would come out as 0755 and the "open to all" rows would test nothing. The owner's
// number serves as the group too.
bool makeFolder(const QByteArray &path, uid_t owner, mode_t mode)
{
    return ::mkdir(path.constData(), 0700) == 0 && ::chown(path.constData(), owner, owner) == 0
           && ::chmod(path.constData(), mode) == 0;
}

bool makeFile(const QByteArray &path, uid_t owner)
{
    return writeFile(QFile::decodeName(path), "cookie") && ::chown(path.constData(), owner, owner) == 0;
}

} // namespace

// Most tests give a list of entries to a RootEnvironment and look at what it kept, what it dropped
// and why, without touching the process. Those that need files of several owners skip themselves
// unless run as root; the others run for a normal user too.
class TestRootEnvironment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Stays -1 when the tests do not run as root, as initTestCase() then returns early; only tests
    // that skip in that case may use it.
    uid_t m_nobody = uid_t(-1);
    // A user who neither started the run nor owns anything of it.
    uid_t m_third = uid_t(-1);

    // The path as bytes, in the form the system calls and the environment entries take.
    QByteArray at(const char *name) const { return QFile::encodeName(m_dir.filePath(QLatin1String(name))); }

private slots:
    // Sockets, files and folders of root's, of nobody's (who started the
    // run in the rows that name an invoker), of the system bus's account and
    // of a third user's.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Only root can give files to other users. Returning instead of skipping lets the tests
        // that need no fixtures run.
        if (::geteuid() != 0)
            return;
        m_nobody = uidOf("nobody");
        m_third = uidOf("daemon");
        const uid_t messagebus = uidOf("messagebus");
        // A missing account fails here, before any fixture is made for the wrong owner.
        QVERIFY(m_nobody != uid_t(-1) && m_third != uid_t(-1) && messagebus != uid_t(-1));
        QVERIFY(makeSocketFile(at("root.sock"), 0));
        QVERIFY(makeSocketFile(at("nobody.sock"), m_nobody));
        QVERIFY(makeSocketFile(at("third.sock"), m_third));
        QVERIFY(makeSocketFile(at("messagebus.sock"), messagebus));
        // Both links lead to things that would pass if named directly, so the rows using them fail
        // for the link alone.
        QVERIFY(::symlink(at("root.sock").constData(), at("link.sock").constData()) == 0);
        QVERIFY(::symlink(m_dir.path().toUtf8().constData(), at("folderlink").constData()) == 0);
        // The socket is root's but the folder is not: whoever owns a folder can replace what lies
        // in it.
        QVERIFY(makeFolder(at("nobodys"), m_nobody, 0755) && makeSocketFile(at("nobodys/root.sock"), 0));
        QVERIFY(makeFolder(at("open"), 0, 0777) && makeSocketFile(at("open/root.sock"), 0));
        // Open to all like the one above, but the sticky bit keeps users from removing or renaming
        // what others own, so the socket in it can be relied on.
        QVERIFY(makeFolder(at("sticky"), 0, 01777) && makeSocketFile(at("sticky/root.sock"), 0));
        QVERIFY(makeFile(at("root.file"), 0) && makeFile(at("nobody.file"), m_nobody)
                && makeFile(at("third.file"), m_third));
        // Opening a FIFO to read waits until somebody writes, and nobody does here: a check that
        // simply opened the path would hang the test.
        QVERIFY(::mkfifo(at("fifo").constData(), 0666) == 0);
        QVERIFY(::symlink(at("root.file").constData(), at("link.file").constData()) == 0);
    }

    // entry: one entry of the environment given; kept: the entry as it is
    // kept, empty when it is dropped.
    void oneEntryAsRoot_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("kept");

        const QByteArray dropped;
        const QByteArray systemPath = QByteArray("PATH=") + RootEnvironment::SystemPath;
        // Kept letter for letter, and HOME= too: an empty value is still a value, not a reason to
        // drop the name. None of these values needs a file, so the rows hold for any user running
        // the tests.
        for (const char *entry :
             {"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=offscreen", "HOME=/home/u", "USER=u", "LOGNAME=u",
              "LANG=de_DE.UTF-8", "LANGUAGE=de:en", "LC_ALL=C.UTF-8", "LC_MESSAGES=fr_FR.UTF-8", "TZ=Europe/Berlin",
              "TERM=xterm", "XDG_RUNTIME_DIR=/run/user/1000", "HOME="})
            QTest::newRow(entry) << QByteArray(entry) << QByteArray(entry);
        // PATH is never judged by its value: whatever comes in, the system's goes out.
        QTest::newRow("PATH with the home first") << QByteArray("PATH=/home/u/bin:/usr/bin") << systemPath;
        QTest::newRow("PATH of a dot") << QByteArray("PATH=.:/usr/bin") << systemPath;
        QTest::newRow("PATH empty") << QByteArray("PATH=") << systemPath;
        QTest::newRow("PATH already the system's") << systemPath << systemPath;
        // Names that are not on the allow-list, whatever their value. The last ones are near
        // misses: wrong case, LC without its underscore, a letter before or after a listed name,
        // an empty name, and entries without =, where even DISPLAY is dropped.
        for (const char *entry :
             {"QT_PLUGIN_PATH=/home/u/plugins", "QT_QPA_GENERIC_PLUGINS=evil", "QT_QPA_PLATFORM_PLUGIN_PATH=/home/u/p",
              "QT_QPA_PLATFORMTHEME=evil", "QT_STYLE_OVERRIDE=evil", "QML_IMPORT_PATH=/home/u/qml",
              "LD_PRELOAD=/home/u/evil.so", "LD_LIBRARY_PATH=/home/u/lib", "LD_AUDIT=/home/u/audit.so",
              "GI_TYPELIB_PATH=/home/u/typelib", "GIO_EXTRA_MODULES=/home/u/gio", "GIO_MODULE_DIR=/home/u/gio",
              "GTK_MODULES=evil", "GTK_PATH=/home/u/gtk", "GTK_EXE_PREFIX=/home/u", "GCONV_PATH=/home/u/gconv",
              "PYTHONPATH=/home/u/py", "PYTHONSTARTUP=/home/u/s.py", "PYTHONHOME=/home/u", "BASH_ENV=/home/u/env",
              "ENV=/home/u/env", "BROWSER=/home/u/evil", "OPENSSL_CONF=/home/u/ssl.cnf",
              "OPENSSL_MODULES=/home/u/mods", "RANDFILE=/home/u/rnd", "TMPDIR=/home/u/tmp",
              "XDG_CONFIG_DIRS=/home/u/config", "XDG_DATA_DIRS=/home/u/share", "XDG_CONFIG_HOME=/home/u/c",
              "XDG_DATA_HOME=/home/u/d", "SHELL=/home/u/sh", "IFS=x", "LOCPATH=/home/u/locale", "NLSPATH=/home/u/n",
              "HOSTALIASES=/home/u/hosts", "SUDO_USER=u", "lc_all=C", "LC=C", "XLC_ALL=C", "DISPLAYX=:0",
              "=value", "NO_EQUALS_SIGN", "DISPLAY"})
            QTest::newRow(entry) << QByteArray(entry) << dropped;
    }

    void oneEntryAsRoot()
    {
        // The kept list is compared whole, so an entry the class added on its own, other than
        // PATH, would show.
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, kept);

        const RootEnvironment environment(true, {entry});
        QList<QByteArray> expected;
        if (!kept.isEmpty())
            expected.append(kept);
        // Without a PATH of its own the run still finds the system's commands.
        if (!kept.startsWith("PATH="))
            expected.append(QByteArray("PATH=") + RootEnvironment::SystemPath);
        QCOMPARE(environment.kept(), expected);
        // The part before the first =, or the whole entry when there is none, which is how a name
        // without = is listed as dropped.
        const QString name = QString::fromLatin1(entry).section(QLatin1Char('='), 0, 0);
        // A replaced PATH is not reported as dropped, since its row has a kept value.
        QCOMPARE(environment.droppedNames().contains(name), kept.isEmpty());
    }

    // entry: one entry of the environment given; invoker: the uid SUDO_UID
    // names beside it (none when empty); why: why its value is dropped,
    // empty when it is kept.
    void valuesRootVouchesFor_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("invoker");
        QTest::addColumn<QString>("why");

        const QByteArray none;
        const QByteArray nobody = QByteArray::number(m_nobody);
        const QString kept;
        const QString transport = QStringLiteral("a transport other than a local socket");
        const QString notByPath = QStringLiteral("a local socket named other than by its path");
        const QString onePath = QStringLiteral("a local socket named other than by one path");
        const QString otherUser = QStringLiteral("a socket of another user");
        const QString heldFolder = QStringLiteral("a socket in a folder that another user can change");
        const QString notSocket = QStringLiteral("a path that is not a socket");
        const QString malformed = QStringLiteral("a malformed address");
        const QByteArray root = "unix:path=" + at("root.sock");
        const QByteArray nobodys = "unix:path=" + at("nobody.sock");
        // This transport makes the client start the named program and talk to it, so a root
        // process that connected would run the shell.
        const QByteArray unixexec = "unixexec:path=/bin/sh,argv1=-c,argv2=id";

        // Every transport but a path, for both buses.
        for (const QByteArray &bus : {QByteArray("DBUS_SYSTEM_BUS_ADDRESS="), QByteArray("DBUS_SESSION_BUS_ADDRESS=")}) {
            // Puts the variable's name in front of the row's name, as the same rows are added
            // twice and must be told apart in the output.
            const auto row = [&bus](const char *name) -> QTestData & { return QTest::addRow("%s%s", bus.constData(), name); };
            row("root's socket") << bus + root << none << kept;
            // A guid may go with the path, but only once: "a second guid" below is refused.
            row("root's socket with a guid") << bus + root + ",guid=0123abcd" << none << kept;
            // The address is decoded before the path is checked: %2f becomes / again, and the
            // socket is found.
            row("root's socket, escaped") << bus + "unix:path=" + at("root.sock").replace('/', "%2f") << none << kept;
            row("unixexec") << bus + unixexec << nobody << transport;
            // An address may be a list separated by semicolons, and a client tries one after
            // another. So each part must pass, and the order makes no difference: this row and the
            // next have the same reason.
            row("unixexec after root's socket") << bus + root + ";" + unixexec << none << transport;
            row("unixexec before root's socket") << bus + unixexec + ";" + root << none << transport;
            row("autolaunch") << bus + "autolaunch:" << none << transport;
            row("tcp") << bus + "tcp:host=127.0.0.1,port=4711" << none << transport;
            row("nonce-tcp") << bus + "nonce-tcp:host=127.0.0.1,port=4711,noncefile=/tmp/n" << none << transport;
            row("launchd") << bus + "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET" << none << transport;
            row("systemd") << bus + "systemd:" << none << transport;
            // Transport names are compared with case; UNIX is simply an unknown one.
            row("a capital UNIX") << bus + "UNIX:path=" + at("root.sock") << none << transport;
            row("unix:dir") << bus + "unix:dir=/tmp" << none << notByPath;
            row("unix:tmpdir") << bus + "unix:tmpdir=/tmp" << none << notByPath;
            row("unix:runtime") << bus + "unix:runtime=yes" << none << notByPath;
            row("a second guid") << bus + root + ",guid=1,guid=2" << none << notByPath;
            // Two places in one address leave open which one the client would use, so it is
            // refused even though the first is root's.
            row("two paths") << bus + root + ",path=" + at("nobody.sock") << none << onePath;
            row("a path and an abstract name") << bus + root + ",abstract=bh" << none << onePath;
            row("no path") << bus + "unix:guid=1" << none << onePath;
            row("a link to root's socket") << bus + "unix:path=" + at("link.sock") << none
                                           << QStringLiteral("a link, not a socket");
            // Only the last part of the path is a real socket; the folder before it is reached
            // through a link, which could be pointed elsewhere after the check.
            row("a link at a folder on the way") << bus + "unix:path=" + at("folderlink") + "/root.sock" << none
                                                 << QStringLiteral("a link on the socket's path");
            // %2e%2e decodes to "..", so the path leads back to root.sock, a good socket. It is
            // refused for its form, which shows that the dots are looked for after decoding.
            row("'..' escaped") << bus + "unix:path=" + at("nobodys") + "/%2e%2e/root.sock" << none
                                << QStringLiteral("a socket path that goes through '.' or '..'");
            row("root's socket in nobody's folder") << bus + "unix:path=" + at("nobodys/root.sock") << none
                                                    << heldFolder;
            row("root's socket in a folder open to all") << bus + "unix:path=" + at("open/root.sock") << none
                                                         << heldFolder;
            // Same owner and same open mode as the row before; the sticky bit alone turns the
            // answer.
            row("root's socket in a sticky folder") << bus + "unix:path=" + at("sticky/root.sock") << none << kept;
            row("a regular file") << bus + "unix:path=" + at("root.file") << none << notSocket;
            row("a FIFO") << bus + "unix:path=" + at("fifo") << none << notSocket;
            row("nothing there") << bus + "unix:path=" + at("absent") << none
                                 << QStringLiteral("a socket that is not there");
            row("a relative path") << bus + "unix:path=root.sock" << none
                                   << QStringLiteral("a socket path that is not absolute");
            // The first space is escaped and allowed; the bare one after the x makes the address
            // malformed.
            row("an unescaped space") << bus + root + "%20x y" << none << malformed;
            // Decoded, the path would hold a NUL, and a C function would stop there and see
            // root.sock without the ".x": the path checked and the path used could differ.
            row("an escaped NUL") << bus + root + "%00.x" << none << malformed;
            // An escape needs two hex digits and here the text ends after one.
            row("a broken escape") << bus + root + "%2" << none << malformed;
            row("empty") << bus << none << QStringLiteral("an empty address");
            // The semicolon at the end opens a second address with nothing in it, and that one
            // fails the list.
            row("an empty address after") << bus + root + ";" << none << QStringLiteral("an address without a transport");
            // A known invoker opens the door to that user's sockets only, not to those of others.
            row("a third user's socket") << bus + "unix:path=" + at("third.sock") << nobody << otherUser;
        }
        // Whose socket each bus may be.
        QTest::newRow("system bus: the bus's account's socket")
            << "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + at("messagebus.sock") << none << kept;
        QTest::newRow("system bus: the invoker's socket") << "DBUS_SYSTEM_BUS_ADDRESS=" + nobodys << nobody << otherUser;
        // An abstract name has no file and so no owner to look at. For the system bus that is
        // enough to refuse it; the session bus takes one, as the last of these rows shows.
        QTest::newRow("system bus: an abstract socket")
            << QByteArray("DBUS_SYSTEM_BUS_ADDRESS=unix:abstract=bh") << none
            << QStringLiteral("an abstract socket, whose owner cannot be checked");
        QTest::newRow("session bus: the invoker's socket") << "DBUS_SESSION_BUS_ADDRESS=" + nobodys << nobody << kept;
        // For the session bus the invoker's own folder is no objection, since a socket of the
        // invoker's would pass as well. The next row gives the same path to the system bus, which
        // refuses it.
        QTest::newRow("session bus: a socket in the invoker's folder")
            << "DBUS_SESSION_BUS_ADDRESS=unix:path=" + at("nobodys/root.sock") << nobody << kept;
        QTest::newRow("system bus: a socket in the invoker's folder")
            << "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + at("nobodys/root.sock") << nobody << heldFolder;
        // The socket that passed above fails once no SUDO_UID stands beside it: the owner has to
        // be root or a known invoker.
        QTest::newRow("session bus: nobody's socket, no invoker")
            << "DBUS_SESSION_BUS_ADDRESS=" + nobodys << none << otherUser;
        QTest::newRow("session bus: the bus's account's socket")
            << "DBUS_SESSION_BUS_ADDRESS=unix:path=" + at("messagebus.sock") << nobody << otherUser;
        QTest::newRow("session bus: an abstract socket")
            << QByteArray("DBUS_SESSION_BUS_ADDRESS=unix:abstract=/tmp/dbus-x,guid=1") << none << kept;

        const QString platform = QStringLiteral("not a bare xcb, wayland or offscreen");
        // Three exact words are kept and nothing built from them: the next list adds options after
        // a colon, a second platform after a semicolon, capitals, a blank at the end and the empty
        // value.
        for (const char *value : {"xcb", "wayland", "offscreen"})
            QTest::addRow("QT_QPA_PLATFORM=%s", value) << "QT_QPA_PLATFORM=" + QByteArray(value) << none << kept;
        for (const char *value : {"vnc", "vnc:port=5900", "vnc:addr=0.0.0.0:port=5900", "offscreen:size=10x10",
                                  "xcb:nograb", "wayland;vnc", "xcb;offscreen", "linuxfb:fb=/dev/fb0", "eglfs",
                                  "minimal", "OFFSCREEN", "offscreen ", "wayland-egl", ""})
            QTest::addRow("QT_QPA_PLATFORM=%s", value) << "QT_QPA_PLATFORM=" + QByteArray(value) << none << platform;

        const QByteArray authority = "XAUTHORITY=";
        // The owner rule is that of the session bus: root's file always passes, the invoker's only
        // when the invoker is known.
        QTest::newRow("XAUTHORITY: root's file") << authority + at("root.file") << none << kept;
        QTest::newRow("XAUTHORITY: the invoker's file") << authority + at("nobody.file") << nobody << kept;
        QTest::newRow("XAUTHORITY: nobody's file, no invoker")
            << authority + at("nobody.file") << none << QStringLiteral("a file of another user");
        QTest::newRow("XAUTHORITY: a third user's file")
            << authority + at("third.file") << nobody << QStringLiteral("a file of another user");
        QTest::newRow("XAUTHORITY: a FIFO") << authority + at("fifo") << nobody << QStringLiteral("not a regular file");
        // The device belongs to root, so the owner alone would let it through; the kind of file is
        // checked as well.
        QTest::newRow("XAUTHORITY: a device") << authority + "/dev/null" << none << QStringLiteral("not a regular file");
        QTest::newRow("XAUTHORITY: a folder") << authority + at("open") << none << QStringLiteral("not a regular file");
        // The target would pass, but a link is refused without regard to where it leads.
        QTest::newRow("XAUTHORITY: a link to root's file") << authority + at("link.file") << none
                                                           << QStringLiteral("a link");
        QTest::newRow("XAUTHORITY: nothing there")
            << authority + at("absent") << none << QStringLiteral("a file that cannot be opened");
        QTest::newRow("XAUTHORITY: relative") << authority + ".Xauthority" << none
                                              << QStringLiteral("a path that is not absolute");

        // A slash inside a zone's name is fine, and so is the leading colon that TZ allows; the
        // value has to stay a name below the system's zone folder.
        for (const char *entry : {"TZ=Europe/Berlin", "TZ=:Europe/Berlin", "TZ=UTC", "TZ=CET-1CEST,M3.5.0,M10.5.0/3",
                                  "LANG=de_DE.UTF-8", "LANGUAGE=de:en", "LC_ALL=C.UTF-8", "LC_TIME=en_DK.utf8",
                                  "TERM=xterm-256color"})
            QTest::newRow(entry) << QByteArray(entry) << none << kept;
        // An absolute path or a ".." anywhere makes the value a path, with or without the colon.
        // Even the system's own /etc/localtime is refused, as the form decides and not the file.
        for (const char *entry : {"TZ=/home/u/fifo", "TZ=:/home/u/fifo", "TZ=:/etc/localtime", "TZ=../../home/u/fifo",
                                  "TZ=Europe/../../../home/u/fifo", "TZ=:.."})
            QTest::newRow(entry) << QByteArray(entry) << none << QStringLiteral("a path to a file");
        QTest::newRow("TZ with a space") << QByteArray("TZ=Europe/Ber lin") << none
                                         << QStringLiteral("spaces or control characters");
        // For the locale names and TERM a slash, a ".." or a percent sign is enough. LANGUAGE is a
        // list, and one bad item drops all of it.
        for (const char *entry : {"LANG=/home/u/locale", "LANG=../../home/u/locale", "LANGUAGE=de:../../x",
                                  "LC_ALL=..", "LC_MESSAGES=/tmp/x", "LC_CTYPE=%n%n", "TERM=../../home/u/term"})
            QTest::newRow(entry) << QByteArray(entry) << none << QStringLiteral("a path or a format");
    }

    void valuesRootVouchesFor()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, invoker);
        QFETCH(QString, why);
        // The rows are made for a normal user as well, with -1 for nobody and without the
        // fixtures, so they are skipped before anything is compared.
        if (::geteuid() != 0)
            QSKIP("the values are checked as root, with sockets and files of other users");

        QList<QByteArray> entries{entry};
        // No Invoker is passed to the constructor below, so this entry is how the class learns who
        // started the run.
        if (!invoker.isEmpty())
            entries.append("SUDO_UID=" + invoker);
        const RootEnvironment environment(true, entries);
        const QByteArray name = entry.left(entry.indexOf('='));
        // The full entry is looked for: a value that passes must come out unchanged, not cleaned
        // up.
        QCOMPARE(environment.kept().contains(entry), why.isEmpty());
        QCOMPARE(environment.droppedNames().contains(QString::fromLatin1(name)), !why.isEmpty());
        // For a kept name the reason is empty, so one comparison covers both outcomes.
        QCOMPARE(environment.whyDropped(QString::fromLatin1(name)), why);
    }

    // Who started the run: the real user unless that is root, else the user
    // PKEXEC_UID, else SUDO_UID names, when the value is a plain uid of an
    // account other than root's and, where the session has a login uid, that
    // one. As root only the variable the invoker came from is kept, so the
    // answer stays the same after the cut. invoker: the uid found, -1 for none;
    // kept: the invoking-user entry root keeps.
    void invoker_data()
    {
        // The expected uid is a qint64 so that -1 can mean "none" without meeting a real uid,
        // which is unsigned.
        QTest::addColumn<uint>("realUid");
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<uint>("loginUid");
        QTest::addColumn<qint64>("invoker");
        QTest::addColumn<QByteArray>("kept");

        // Looked up again instead of taken from m_nobody: this test needs no fixtures and also
        // runs for a normal user, where the members are still -1.
        const uid_t nobody = uidOf("nobody");
        const uid_t third = uidOf("daemon");
        const QByteArray sudoNobody = "SUDO_UID=" + QByteArray::number(nobody);
        const QByteArray pkexecNobody = "PKEXEC_UID=" + QByteArray::number(nobody);
        const QByteArray sudoThird = "SUDO_UID=" + QByteArray::number(third);
        const uint noLogin = Invoker::NoLoginUid;
        const QByteArray none;

        // A real uid other than root's settles it, and SUDO_UID is not even looked at. As the
        // answer came from no variable, none is kept.
        QTest::newRow("the real user") << uint(nobody) << QList<QByteArray>{sudoThird} << noLogin << qint64(nobody)
                                       << none;
        QTest::newRow("sudo") << 0u << QList<QByteArray>{sudoNobody} << noLogin << qint64(nobody) << sudoNobody;
        // PKEXEC_UID wins although it comes second in the list: the kind of variable counts before
        // the position.
        QTest::newRow("pkexec before sudo") << 0u << QList<QByteArray>{sudoThird, pkexecNobody} << noLogin
                                            << qint64(nobody) << pkexecNobody;
        // Within one name the first copy counts, as with getenv.
        QTest::newRow("the first SUDO_UID") << 0u << QList<QByteArray>{sudoNobody, sudoThird} << noLogin
                                            << qint64(nobody) << sudoNobody;
        // A PKEXEC_UID that is present but unreadable ends the search. Going on to SUDO_UID would
        // let a broken value choose which variable is believed.
        QTest::newRow("a hostile PKEXEC_UID does not fall to SUDO_UID")
            << 0u << QList<QByteArray>{"PKEXEC_UID=x", sudoNobody} << noLogin << qint64(-1) << none;
        QTest::newRow("the user who logged in")
            << 0u << QList<QByteArray>{sudoNobody} << uint(nobody) << qint64(nobody) << sudoNobody;
        // The variable says one user and the login uid another, so neither is taken and the run
        // has no known invoker.
        QTest::newRow("another user than the one who logged in")
            << 0u << QList<QByteArray>{sudoThird} << uint(nobody) << qint64(-1) << none;
        // A login uid of 0 does not contradict the variable: root logged in and says who the run
        // is for.
        QTest::newRow("a session root logged in to") << 0u << QList<QByteArray>{sudoThird} << 0u << qint64(third)
                                                     << sudoThird;
        QTest::newRow("no account") << 0u << QList<QByteArray>{"SUDO_UID=" + QByteArray::number(uidWithoutAccount())}
                                    << noLogin << qint64(-1) << none;
        QTest::newRow("neither") << 0u << QList<QByteArray>{"SUDO_USER=nobody"} << noLogin << qint64(-1) << none;
        // Only plain decimal digits without a leading zero count, so signs, blanks, hex, exponents
        // and digits of other scripts all fail. 4294967295 is uid_t(-1), the system's "no user",
        // and 99999999999 does not fit in 32 bits, where a careless conversion would wrap it to
        // some other uid.
        for (const char *value : {"", "0", "00", "+65534", " 65534", "65534 ", "065534", "-1", "4294967295",
                                  "4294967294", "99999999999", "65534x", "0x10", "1e3", "６５５３４"})
            QTest::addRow("SUDO_UID='%s'", value) << 0u << QList<QByteArray>{"SUDO_UID=" + QByteArray(value)}
                                                  << noLogin << qint64(-1) << none;
    }

    void invoker()
    {
        QFETCH(uint, realUid);
        QFETCH(QList<QByteArray>, entries);
        QFETCH(uint, loginUid);
        QFETCH(qint64, invoker);
        QFETCH(QByteArray, kept);

        const Invoker found = Invoker::find(realUid, entries, loginUid);
        QCOMPARE(found.isKnown() ? qint64(found.uid()) : qint64(-1), invoker);
        if (found.isKnown())
            QCOMPARE(found.home(), QFile::decodeName(::getpwuid(found.uid())->pw_dir));

        // The invoker found above is handed over, so the row's real and login uid decide here too,
        // not those of the process running the test.
        const RootEnvironment environment(true, entries, found);
        QList<QByteArray> invokerEntries;
        for (const QByteArray &entry : environment.kept()) {
            if (entry.startsWith("SUDO_UID=") || entry.startsWith("PKEXEC_UID="))
                invokerEntries.append(entry);
        }
        QCOMPARE(invokerEntries, kept.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{kept});
        // The search is run again on what was kept: a program started after the cut must come to
        // the same answer.
        QCOMPARE(Invoker::find(realUid, environment.kept(), loginUid).isKnown(), found.isKnown());
    }

    // su -m by a user who logged in as nobody, with every name root keeps
    // set to a hostile value, and SUDO_UID claiming a third user whose
    // socket and cookie file would pass for the invoker's: nothing hostile
    // is kept, only what the display and the home need and the system PATH.
    void everyKeptNameHostile()
    {
        if (::geteuid() != 0)
            QSKIP("the values are checked as root, with sockets and files of other users");
        const QList<QByteArray> entries{
            "SUDO_UID=" + QByteArray::number(m_third),
            "DBUS_SYSTEM_BUS_ADDRESS=unixexec:path=/bin/sh",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + at("third.sock"),
            "XAUTHORITY=" + at("third.file"),
            "QT_QPA_PLATFORM=vnc:port=5900",
            "TZ=:" + at("fifo"),
            "LANG=../../" + at("fifo"),
            "LANGUAGE=" + at("fifo"),
            "LC_ALL=%n%n",
            "TERM=../../tmp/t",
            "DISPLAY=:0",
            "HOME=/home/u",
        };
        // The login uid is nobody's while SUDO_UID names the third user, so no invoker is known.
        // That is what makes the third user's socket and cookie file fail; an accepted claim would
        // let both through.
        const RootEnvironment environment(true, entries, Invoker::find(0, entries, m_nobody));
        QVERIFY(!environment.invoker().isKnown());
        QCOMPARE(environment.kept(), (QList<QByteArray>{"DISPLAY=:0", "HOME=/home/u",
                                                       QByteArray("PATH=") + RootEnvironment::SystemPath}));
        // Twelve entries go in and two are kept, so ten names are dropped, SUDO_UID among them.
        // PATH does not count: it was added, not given.
        QCOMPARE(environment.droppedNames().size(), entries.size() - 2);
        // The names here are ones root would keep with a good value, so each must have a reason,
        // unlike names that are not on the list.
        for (const QString &name : environment.droppedNames())
            QVERIFY2(!environment.whyDropped(name).isEmpty(), qPrintable(name));
    }

    // A normal user's run keeps its environment as it came, its PATH too,
    // and logs nothing about it.
    void normalUserKeepsEverything()
    {
        // Even the second PATH stays, in its place: the list is passed through, not tidied.
        const QList<QByteArray> entries = {"QT_PLUGIN_PATH=/home/u/plugins", "PATH=/home/u/bin:/usr/bin",
                                           "LD_PRELOAD=/home/u/x.so", "TMPDIR=/home/u/tmp", "PATH=/second"};
        const RootEnvironment environment(false, entries);
        QCOMPARE(environment.kept(), entries);
        QVERIFY(environment.droppedNames().isEmpty());
        QCOMPARE(environment.note(), QString());
    }

    // A name given twice is kept once, with the first value (the one the C
    // library reads); a later copy never takes the place of the first.
    void repeatedNameKeptOnce()
    {
        // The second HOME is left out without being reported, and LD_PRELOAD is reported once
        // although both copies go. Both PATH entries collapse into the system's one.
        const RootEnvironment environment(true, {"HOME=/home/u", "LD_PRELOAD=/a.so", "HOME=/root", "LD_PRELOAD=/b.so",
                                                 "PATH=/home/u/bin", "PATH=/usr/bin"});
        QCOMPARE(environment.kept(),
                 (QList<QByteArray>{"HOME=/home/u", QByteArray("PATH=") + RootEnvironment::SystemPath}));
        QCOMPARE(environment.droppedNames(), QStringList{"LD_PRELOAD"});
    }

    // The log names what went, never a value: a name that could pass for a
    // line of its own is written so that it cannot.
    void noteNamesWithoutValues()
    {
        // The secrets sit in every kind of value that goes: unlisted names, a replaced PATH and
        // values refused for their content.
        const RootEnvironment environment(
            true, {"HOME=/home/u", "PYTHONPATH=secret-one", "BROWSER=secret-two", "EVIL\nLine=secret-three",
                   "PATH=/home/u/secret-four", "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/secret-five",
                   "TZ=/home/u/secret-six"});
        const QString note = environment.note();
        // Names stand in the order given. Those dropped for their value carry the reason in
        // brackets, the unlisted ones stand alone, and the newline inside a name has become a
        // question mark.
        QVERIFY2(note.contains(QLatin1String("PYTHONPATH, BROWSER, EVIL?Line, DBUS_SESSION_BUS_ADDRESS (a transport "
                                             "other than a local socket), TZ (a path to a file).")),
                 qPrintable(note));
        // The note says what PATH was set to, which is a constant of the class and gives nothing
        // away about the old value.
        QVERIFY2(note.contains(QLatin1String(RootEnvironment::SystemPath)), qPrintable(note));
        QVERIFY(!note.contains(QLatin1Char('\n')));
        QVERIFY2(!note.contains(QLatin1String("secret")), qPrintable(note));
        QVERIFY(!note.contains(QLatin1String("/home/u")));

        // When nothing was dropped and PATH was already the system's, there is nothing to log and
        // the note is empty.
        QCOMPARE(RootEnvironment(true, {"HOME=/home/u", QByteArray("PATH=") + RootEnvironment::SystemPath}).note(),
                 QString());
    }

    // The process's own environment replaced, as programs started
    // afterwards inherit it; the working folder then goes to /tmp.
    void appliedToTheProcess()
    {
        // Only root's environment is cut; for a normal user the child would print all five entries
        // as given.
        if (::geteuid() != 0)
            QSKIP("the process's own environment is cut only as root");
        // Starts empty, so the child gets these five entries instead of whatever the test itself
        // was started with.
        QProcessEnvironment given;
        given.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        given.insert(QStringLiteral("LC_TIME"), QStringLiteral("de_DE.UTF-8"));
        given.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("/home/u/lib"));
        given.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
        given.insert(QStringLiteral("PATH"), QStringLiteral("/home/u/bin"));
        QProcess child;
        child.setProcessEnvironment(given);
        // The full path of this binary, so starting it does not depend on a PATH.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ApplyChild)});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        // The newline at the end of the output leaves an empty piece after the split.
        lines.removeAll(QByteArray());
        // The order of the environment is not promised, so both sides are sorted. By bytes the
        // capitals come first, which puts the "temporary folder" line last.
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (QList<QByteArray>{"HOME=/home/u", "LC_TIME=de_DE.UTF-8",
                                           QByteArray("PATH=") + RootEnvironment::SystemPath,
                                           "temporary folder /tmp"}));
    }
};

// Written out instead of a QTEST macro because the child must cut and print its environment before
// any application object or test exists.
int main(int argc, char **argv)
{
    // Exactly one argument is required, so QtTest's own options still reach qExec() below.
    if (argc == 2 && qstrcmp(argv[1], ApplyChild) == 0)
        return applyAndPrint();
    QCoreApplication application(argc, argv);
    TestRootEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootenvironment.moc"
