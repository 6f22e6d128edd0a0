#include "desktop/UrlOpener.h"

#include "core/Logger.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char XdgOpen[] = "xdg-open";
const char Firefox[] = "firefox";

// A program that could not be started reports the shell's "command not found".
constexpr int NotStartedStatus = 127;
constexpr int SignalStatusBase = 128;

QString quotedCommand(const QString &program, const QString &url)
{
    return program + QStringLiteral(" \"") + url + QLatin1Char('"');
}

// What xdg-open's documented exit statuses mean.
QString xdgOpenFailure(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("Error 1 = Error in command line syntax.");
    case 2:
        return QStringLiteral("Error 2 = One of the files passed to the command line did not exist.");
    case 3:
        return QStringLiteral("Error 3 = A required tool could not be found.");
    case 4:
        return QStringLiteral("Error 4 = The action failed.");
    }
    return QStringLiteral("Unknown failure code.  Does xdg-open exist!?");
}

} // namespace

void UrlOpener::open(Logger *logger, const QString &url, const QString &failureLine, Fallback fallback)
{
    (new UrlOpener(logger, url, failureLine, fallback, HomeOwner::find(logger)))->begin();
}

UrlOpener::UrlOpener(Logger *logger, const QString &url, const QString &failureLine, Fallback fallback,
                     const HomeOwner &owner)
    : m_logger(logger), m_url(url), m_failureLine(failureLine), m_fallback(fallback), m_owner(owner)
{
}

UrlOpener::~UrlOpener()
{
    if (m_refusal >= 0)
        ::close(m_refusal);
}

void UrlOpener::begin()
{
    switch (m_owner.kind()) {
    case HomeOwner::Kind::Unknown:
        giveUp(QStringLiteral("The browser is not started as root for a home that is not root's own (")
               + m_owner.description() + QStringLiteral(")."));
        return;
    case HomeOwner::Kind::User:
        log(QStringLiteral("The browser is started as ") + m_owner.description() + QStringLiteral(", ")
            + m_owner.role() + QStringLiteral(", not as root."));
        break;
    case HomeOwner::Kind::Program:
        break;
    }
    start(QString::fromLatin1(XdgOpen));
}

void UrlOpener::start(const QString &program)
{
    m_program = program;
    log(QStringLiteral("Attempting to open the URL using ") + program + QStringLiteral(" : ")
        + quotedCommand(program, m_url));
    // Looked up on the program's own PATH: the home owner's child is given
    // the system's.
    const QString executable = QStandardPaths::findExecutable(program);
    int report[2];
    if (executable.isEmpty() || ::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
        ended(NotStartedStatus);
        return;
    }
    m_refusal = report[0];
    // Not a child of the opener: a process object that is destroyed ends its
    // process, and the browser must stay. It goes with the opener only once it
    // has ended, and is left running when the program ends first.
    m_process = new QProcess;
    m_process->setProgram(executable);
    m_process->setArguments({m_url});
    m_process->setProcessEnvironment(m_owner.environment());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Its own session: a signal to the wizard's terminal or process group does
    // not reach the browser.
    m_process->setChildProcessModifier([owner = m_owner, refusal = report[1]] {
        ::setsid();
        if (!owner.enter()) {
            const char refused = 1;
            [[maybe_unused]] const ssize_t written = ::write(refusal, &refused, 1);
            ::_exit(NotStartedStatus);
        }
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        // A command ended by a signal reports it as a shell would.
        ended(exitStatus == QProcess::NormalExit ? exitCode : SignalStatusBase + exitCode);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(NotStartedStatus);
    });
    m_running.start();
    m_process->start();
    ::close(report[1]);
}

// The child says so before it ends; a browser that ran closed its copy of the
// pipe without a word.
bool UrlOpener::childRefusedTheUser()
{
    if (m_refusal < 0)
        return false;
    char refused = 0;
    const bool said = ::read(m_refusal, &refused, 1) == 1;
    ::close(m_refusal);
    m_refusal = -1;
    return said;
}

void UrlOpener::ended(int status)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    if (childRefusedTheUser()) {
        giveUp(QStringLiteral("The browser could not be started as ") + m_owner.description() + QStringLiteral(", ")
               + m_owner.role() + QStringLiteral("; it is not started as root."));
        return;
    }
    if (status == 0) {
        deleteLater();
        return;
    }
    if (m_fallback == Fallback::None) {
        if (status == NotStartedStatus)
            log(m_failureLine);
        deleteLater();
        return;
    }
    if (m_program == QLatin1String(XdgOpen) && m_running.isValid() && m_running.elapsed() >= FallbackWindowMs) {
        log(QStringLiteral("xdg-open ended with error code %1 after the browser it started had been open; "
                           "firefox is not tried.")
                .arg(status));
        deleteLater();
        return;
    }
    if (m_program == QLatin1String(XdgOpen)) {
        log(QStringLiteral("Couldn't start with xdg-open.  Error code : ") + QString::number(status));
        log(xdgOpenFailure(status));
        start(QString::fromLatin1(Firefox));
        return;
    }
    log(QStringLiteral("Unable to start the web page with firefox.  There isn't much more we can do.  (Error ")
        + QString::number(status) + QLatin1Char(')'));
    log(m_failureLine);
    deleteLater();
}

void UrlOpener::giveUp(const QString &why)
{
    log(why + QStringLiteral(" Open this address in a browser yourself: ") + m_url);
    log(m_failureLine);
    deleteLater();
}

void UrlOpener::log(const QString &text)
{
    if (m_logger)
        m_logger->log(text);
}
