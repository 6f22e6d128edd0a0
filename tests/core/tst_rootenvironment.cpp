// The environment a run as root keeps: the allow-list of what the display,
// the buses, the home and the locale need, the system's PATH, and the names
// dropped in the log without their values; a normal user's environment as it
// came. The class decides over a given list; the process's own environment is
// replaced in a child.

#include "core/RootEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <unistd.h>

extern char **environ;

namespace {

const char *const ApplyChild = "--apply";

// In the child, as root: the environment cut, then printed one entry a line,
// with the temporary folder the run's working folder would go to.
int applyAndPrint()
{
    if (!RootEnvironment::ofThisProcess().apply())
        return 3;
    for (char **entry = environ; *entry; ++entry)
        printf("%s\n", *entry);
    printf("temporary folder %s\n", qPrintable(QDir::tempPath()));
    return 0;
}

} // namespace

class TestRootEnvironment : public QObject
{
    Q_OBJECT

private slots:
    // entry: one entry of the environment given; kept: the entry as it is
    // kept, empty when it is dropped.
    void oneEntryAsRoot_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("kept");

        const QByteArray dropped;
        const QByteArray systemPath = QByteArray("PATH=") + RootEnvironment::SystemPath;
        for (const char *entry :
             {"DISPLAY=:0", "XAUTHORITY=/home/u/.Xauthority", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=offscreen",
              "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket",
              "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "HOME=/home/u", "USER=u", "LOGNAME=u",
              "LANG=de_DE.UTF-8", "LANGUAGE=de:en", "LC_ALL=C.UTF-8", "LC_MESSAGES=fr_FR.UTF-8", "TZ=Europe/Berlin",
              "TERM=xterm", "XDG_RUNTIME_DIR=/run/user/1000", "HOME="})
            QTest::newRow(entry) << QByteArray(entry) << QByteArray(entry);
        QTest::newRow("PATH with the home first") << QByteArray("PATH=/home/u/bin:/usr/bin") << systemPath;
        QTest::newRow("PATH of a dot") << QByteArray("PATH=.:/usr/bin") << systemPath;
        QTest::newRow("PATH empty") << QByteArray("PATH=") << systemPath;
        QTest::newRow("PATH already the system's") << systemPath << systemPath;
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
        const QString name = QString::fromLatin1(entry).section(QLatin1Char('='), 0, 0);
        QCOMPARE(environment.droppedNames().contains(name), kept.isEmpty());
    }

    // A normal user's run keeps its environment as it came, its PATH too,
    // and logs nothing about it.
    void normalUserKeepsEverything()
    {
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
        const RootEnvironment environment(
            true, {"HOME=/home/u", "PYTHONPATH=secret-one", "BROWSER=secret-two", "EVIL\nLine=secret-three",
                   "PATH=/home/u/secret-four"});
        const QString note = environment.note();
        QVERIFY2(note.contains(QLatin1String("PYTHONPATH, BROWSER, EVIL?Line")), qPrintable(note));
        QVERIFY2(note.contains(QLatin1String(RootEnvironment::SystemPath)), qPrintable(note));
        QVERIFY(!note.contains(QLatin1Char('\n')));
        QVERIFY2(!note.contains(QLatin1String("secret")), qPrintable(note));
        QVERIFY(!note.contains(QLatin1String("/home/u")));

        QCOMPARE(RootEnvironment(true, {"HOME=/home/u", QByteArray("PATH=") + RootEnvironment::SystemPath}).note(),
                 QString());
    }

    // The process's own environment replaced, as programs started
    // afterwards inherit it; the working folder then goes to /tmp.
    void appliedToTheProcess()
    {
        if (::geteuid() != 0)
            QSKIP("the process's own environment is cut only as root");
        QProcessEnvironment given;
        given.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        given.insert(QStringLiteral("LC_TIME"), QStringLiteral("de_DE.UTF-8"));
        given.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("/home/u/lib"));
        given.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
        given.insert(QStringLiteral("PATH"), QStringLiteral("/home/u/bin"));
        QProcess child;
        child.setProcessEnvironment(given);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ApplyChild)});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        lines.removeAll(QByteArray());
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (QList<QByteArray>{"HOME=/home/u", "LC_TIME=de_DE.UTF-8",
                                           QByteArray("PATH=") + RootEnvironment::SystemPath,
                                           "temporary folder /tmp"}));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], ApplyChild) == 0)
        return applyAndPrint();
    QCoreApplication application(argc, argv);
    TestRootEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootenvironment.moc"
