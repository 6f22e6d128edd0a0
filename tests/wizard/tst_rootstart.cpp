// A run as root started with hostile values in the names root keeps, through
// the wizard's real entry in a child on the NetworkManager double: a bus
// address that runs a program, a platform that serves the window on the
// network, a zone or a display cookie that is a FIFO, and the browser of a run
// under sudo. The child's home is a scratch folder of nobody's; what the
// child starts records itself there.
#include "TestMainWindow.h"

#include "support/ConfigSigner.h"
#include "support/FixtureConfigs.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"
#include "wizard/ProcessEntry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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
    WizardOptions options;
    options.logPath = dir + QStringLiteral("/wizard.log");
    options.crashReportPath = dir + QStringLiteral("/backtrace.log");
    options.lockPath = dir + QStringLiteral("/wizard.lock");
    options.temporaryFolder = dir + QStringLiteral("/tmp");
    options.makeWindow = [dir](const QString &logPath) -> std::unique_ptr<MainWindow> {
        auto window = std::make_unique<TestMainWindow>(logPath);
        window->rootUser = true;
        window->setReleaseFiles({dir + QStringLiteral("/lsb-release"), dir + QStringLiteral("/no-os-release")});
        return window;
    };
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
                   const char *action = "none")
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
                          {QString::fromLatin1(WizardChild), dir.path(), standIns.isEmpty() ? QStringLiteral("-") : standIns,
                           QLatin1String(action)});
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
