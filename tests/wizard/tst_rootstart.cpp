// A run as root started with hostile values in the names root keeps, through
// the wizard's real entry in a child on the NetworkManager double: a bus
// address that runs a program, a platform (in the environment or on the
// command line) that serves the window on the network, a zone or a display
// cookie that is a FIFO, and the browser of a run under sudo. The child's home is a scratch folder of nobody's; what the
// child starts records itself there.
#include "TestMainWindow.h"

#include "support/ConfigSigner.h"
#include "support/FixtureConfigs.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstddef>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char *const WizardChild = "--wizard-child";
// The folder the wizard's system PATH searches first, where a child may see
// stand-ins that no other process sees.
const char *const FirstOnSystemPath = "/usr/local/sbin";
// The helpdesk's address in the fixture.
const QByteArray HelpdeskUrl = "https://help.example.edu";

// In the child: answers the root question Yes and, when asked to, opens the
// helpdesk's address once the configuration is read, as the user clicking it
// in Help > Network Helpdesk would.
class ChildDriver : public QObject
{
public:
    ChildDriver(MainWindow &window, bool openHelpdesk) : QObject(&window), m_window(window)
    {
        qApp->installEventFilter(this);
        if (openHelpdesk) {
            connect(&m_helpdesk, &QTimer::timeout, this, &ChildDriver::tryHelpdesk);
            m_helpdesk.start(200);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (event->type() == QEvent::Show && box && box->windowTitle() == QLatin1String("Warning"))
            QTimer::singleShot(0, box, [box] { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
        return false;
    }

private:
    void tryHelpdesk()
    {
        m_window.findChild<QAction *>(QStringLiteral("actionNetwork_Helpdesk_Contact_Information"))->trigger();
        if (auto *link = m_window.findChild<QLabel *>(QStringLiteral("contactUrl"))) {
            m_helpdesk.stop();
            emit link->linkActivated(QStringLiteral("."));
        }
    }

    MainWindow &m_window;
    QTimer m_helpdesk;
};

// The wizard's entry as root, its log, lock and temporary folder in argv[2];
// argv[3] a folder to show at FirstOnSystemPath in a mount namespace of the
// child's own ("-" for none); argv[4] "helpdesk" to open the helpdesk's
// address.
int runWizardChild(int argc, char **argv)
{
    const QString dir = QString::fromLocal8Bit(argv[2]);
    if (qstrcmp(argv[3], "-") != 0
        && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(argv[3], FirstOnSystemPath, nullptr, MS_BIND, nullptr) != 0))
        return 77;
    const bool openHelpdesk = qstrcmp(argv[4], "helpdesk") == 0;
    WizardOptions options = childRunOptions(dir, true);
    options.beforeEventLoop = [openHelpdesk](MainWindow &window) { new ChildDriver(window, openHelpdesk); };
    return wizardMain(argc, argv, options);
}

uid_t uidOf(const char *name)
{
    const struct passwd *entry = ::getpwnam(name);
    return entry ? entry->pw_uid : uid_t(-1);
}

bool giveTo(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

// A program that records whom it ran as in the file named "NAME.ran" beside it.
bool writeRecorder(const QString &path)
{
    return writeFile(path, "#!/bin/sh\n/usr/bin/id -u >> '" + QFile::encodeName(path) + ".ran'\n")
           && giveTo(path, 0, 0755);
}

// An X display that only listens, on the abstract socket a client tries
// first (private to the test's network namespace): it takes one connection,
// notes whether the client sent its connection-setup request, which it does
// once it has read its display cookie, and then closes it, so the client
// gives up.
class ListeningDisplay
{
public:
    static constexpr int Number = 77;

    ListeningDisplay()
    {
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(Number);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        if (m_listener >= 0
            && (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), length) != 0
                || ::listen(m_listener, 4) != 0)) {
            ::close(m_listener);
            m_listener = -1;
        }
    }
    ~ListeningDisplay()
    {
        for (const int fd : {m_listener, m_client}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool isListening() const { return m_listener >= 0; }

    // True once a client has sent the first byte of a connection-setup
    // request (its byte order); the connection is then closed.
    bool waitForSetupRequest(int timeoutMs)
    {
        return QTest::qWaitFor(
            [this] {
                if (m_client < 0)
                    m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                char order = 0;
                if (m_client < 0 || ::read(m_client, &order, 1) != 1)
                    return false;
                ::close(m_client);
                m_client = -1;
                return order == 'l' || order == 'B';
            },
            timeoutMs);
    }

private:
    int m_listener = -1;
    int m_client = -1;
};

// Whether anything listens on the TCP port of the loopback address.
bool listensOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

} // namespace

class TestRootStart : public QObject
{
    Q_OBJECT

    // One run of the wizard as root in a child, in a folder of its own that
    // holds its temporary folder and its home, a scratch folder of nobody's.
    struct Child
    {
        QTemporaryDir dir;
        QProcess process;

        QString path(const QString &name) const { return dir.filePath(name); }
        QString home() const { return path(QStringLiteral("home")); }
        QByteArray log() const { return readFile(path(QStringLiteral("wizard.log"))); }

        // The variables given join the test's own environment.
        bool start(const QProcessEnvironment &given, const QString &standIns = QString(),
                   const char *action = "none", const QStringList &options = QStringList())
        {
            if (!writeFile(path(QStringLiteral("lsb-release")), "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=12.04\n")
                || !QDir(dir.path()).mkpath(QStringLiteral("tmp")) || !QDir(dir.path()).mkpath(QStringLiteral("home"))
                || !giveTo(dir.path(), 0, 0755) || !giveTo(home(), uidOf("nobody"), 0755))
                return false;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home());
            environment.insert(given);
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(QCoreApplication::applicationFilePath(),
                          QStringList{QString::fromLatin1(WizardChild), dir.path(),
                                      standIns.isEmpty() ? QStringLiteral("-") : standIns, QLatin1String(action)}
                              + options);
            return process.waitForStarted(10000);
        }
        bool waitForLog(const QByteArray &text, int timeoutMs = 30000)
        {
            return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
        }
        ~Child()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    };

    LocalHttpServer m_server;

    // The fixture as the child reads it, uploads going to the test's server.
    bool writeConfiguration()
    {
        QString text = FixtureConfigs::text(QStringLiteral("open"));
        text.replace(QStringLiteral("https://enroll.example.edu"), m_server.url(QString()));
        return FixtureConfigs::writeBesideProgram(signConfiguration(text));
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("these are runs as root");
        QVERIFY(m_server.start());
        m_server.setResponse(QStringLiteral("*"), LocalHttpServer::Response::answer(200, "ok"));
        QVERIFY(writeConfiguration());
    }

    void cleanupTestCase() { QFile::remove(FixtureConfigs::besideProgram()); }

    // The bus library runs the program a `unixexec:` address names as soon as
    // the bus is first used, here by the start page; as root, the
    // address is dropped instead (the system's own bus is then used), and the
    // log says why. (The session bus is first used by the programs the run
    // starts: tst_gconfwriter.)
    void systemBusAddressRunsNothing()
    {
        const QString bus = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS");
        Child child;
        const QString program = child.home() + QStringLiteral("/bus-program");
        QVERIFY(QDir().mkpath(child.home()) && writeRecorder(program));
        QProcessEnvironment given;
        given.insert(bus, QStringLiteral("unixexec:path=") + program);
        QVERIFY(child.start(given));

        // The start page has asked NetworkManager for the devices, over the
        // system's own bus, which the test's machine does not run.
        const bool checked = child.waitForLog("Failed to get the interface list!");
        QVERIFY2(!QFile::exists(program + QStringLiteral(".ran")), readFile(program + QStringLiteral(".ran")));
        QVERIFY2(checked, child.log().constData());
        QVERIFY2(child.log().contains(bus.toLatin1() + " (a transport other than a local socket)"),
                 child.log().constData());
    }

    // A zone that names a FIFO held the start-up inside the window's making,
    // where no signal but KILL ends it: as root the zone is dropped, the log
    // says why, and the run goes on to the root question.
    void timeZoneFifoHoldsNothing_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("a path") << "";
        QTest::newRow("a path after ':'") << ":";
    }

    void timeZoneFifoHoldsNothing()
    {
        QFETCH(QString, prefix);
        Child child;
        const QString fifo = child.home() + QStringLiteral("/zone");
        QVERIFY(QDir().mkpath(child.home()) && ::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        QProcessEnvironment given;
        given.insert(QStringLiteral("TZ"), prefix + fifo);
        QVERIFY(child.start(given));

        QVERIFY2(child.waitForLog("The user chose to continue to run as root!"), child.log().constData());
        QVERIFY2(child.log().contains("TZ (a path to a file)"), child.log().constData());
    }

    // The display's library reads the cookie file before it speaks to the
    // display; a FIFO there held the start-up. As root a cookie file that is
    // not a regular file is dropped: the library goes on to the display (here
    // one that only listens, so the run then ends for want of a display).
    void displayCookieFifoHoldsNothing()
    {
        ListeningDisplay display;
        QVERIFY(display.isListening());
        Child child;
        const QString fifo = child.home() + QStringLiteral("/.Xauthority-fifo");
        QVERIFY(QDir().mkpath(child.home()) && ::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        QProcessEnvironment given;
        given.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        given.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(ListeningDisplay::Number));
        given.insert(QStringLiteral("XAUTHORITY"), fifo);
        QVERIFY(child.start(given));

        QVERIFY2(display.waitForSetupRequest(30000), child.process.readAllStandardError().constData());
        QVERIFY(child.process.waitForFinished(30000));
    }

    // A platform with options is where root's window goes: vnc:port=N served
    // it on every address, without a password. As root only a bare platform
    // is kept; here the toolkit's own default (xcb) is used instead, on the
    // display given, and no port is opened.
    void platformOpensNoPort()
    {
        const quint16 port = 5977;
        QVERIFY(!listensOn(port));
        ListeningDisplay display;
        QVERIFY(display.isListening());
        Child child;
        QProcessEnvironment given;
        given.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:port=%1").arg(port));
        given.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(ListeningDisplay::Number));
        QVERIFY(child.start(given));

        const bool xcb = display.waitForSetupRequest(30000);
        QVERIFY(!listensOn(port));
        QVERIFY2(xcb, child.process.readAllStandardError().constData());
        QVERIFY(child.process.waitForFinished(30000));
    }

    // The command line of a run under sudo is the user's too: the toolkit's
    // own -platform option would serve root's window on a port as well, so
    // as root the toolkit takes no option from it.
    void toolkitOptionsOpenNoPort()
    {
        const quint16 port = 5978;
        QVERIFY(!listensOn(port));
        Child child;
        QVERIFY(child.start(QProcessEnvironment(), QString(), "none",
                            {QStringLiteral("-platform"), QStringLiteral("vnc:port=%1").arg(port)}));
        QVERIFY2(child.waitForLog("The user chose to continue to run as root!"), child.log().constData());
        QVERIFY(!listensOn(port));
    }

    // Under sudo the helpdesk's address opens in the browser of the user who
    // ran sudo, whatever HOME says: root's own (plain sudo) or a third user's
    // (sudo -E with someone else's HOME). A stand-in xdg-open, first on the
    // system's PATH in the child's own mount namespace, records whom it ran
    // as, its HOME and its working folder.
    void browserRunsAsTheInvoker_data()
    {
        QTest::addColumn<QString>("home");
        QTest::newRow("root's home") << "root";
        QTest::newRow("a third user's home") << "daemon";
    }

    void browserRunsAsTheInvoker()
    {
        QFETCH(QString, home);
        if (QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                                   {QStringLiteral("--mount"), QStringLiteral("/bin/true")})
                                     != 0)
            QSKIP("no mount namespaces here");
        Child child;
        QTemporaryDir standIns;
        const QString record = child.home() + QStringLiteral("/browser-record");
        QVERIFY(QDir().mkpath(child.home()));
        QVERIFY(writeFile(standIns.filePath(QStringLiteral("xdg-open")),
                          "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$(/usr/bin/id -u)\" \"$HOME\" \"$(/bin/pwd)\" \"$1\" >> '"
                              + QFile::encodeName(record) + "'\n"));
        QVERIFY(giveTo(standIns.filePath(QStringLiteral("xdg-open")), 0, 0755) && giveTo(standIns.path(), 0, 0755));
        QString homePath = QStringLiteral("/root");
        if (home != QLatin1String("root")) {
            homePath = child.path(QStringLiteral("third"));
            QVERIFY(QDir().mkpath(homePath) && giveTo(homePath, uidOf("daemon"), 0700));
        }
        const uid_t nobody = uidOf("nobody");
        QProcessEnvironment given;
        given.insert(QStringLiteral("HOME"), homePath);
        given.insert(QStringLiteral("SUDO_UID"), QString::number(nobody));
        given.insert(QStringLiteral("SUDO_USER"), QStringLiteral("nobody"));
        QVERIFY(child.start(given, standIns.path(), "helpdesk"));

        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(record); }, 30000), child.log().constData());
        QTest::qWait(300);
        QCOMPARE(readFile(record), QStringLiteral("%1|%2|/|%3\n")
                                       .arg(QString::number(nobody), QFile::decodeName(::getpwuid(nobody)->pw_dir),
                                            QString::fromLatin1(HelpdeskUrl))
                                       .toUtf8());
        QVERIFY2(child.log().contains("The browser is started as nobody (uid " + QByteArray::number(nobody)
                                      + "), who started the wizard, not as root."),
                 child.log().constData());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], WizardChild) == 0)
        return runWizardChild(argc, argv);
    QApplication application(argc, argv);
    TestRootStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootstart.moc"
