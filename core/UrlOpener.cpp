#include "core/UrlOpener.h"

#include "core/Logger.h"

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

void UrlOpener::open(Logger *logger, const QString &url, const QString &failureLine)
{
    (new UrlOpener(logger, url, failureLine))->start(QString::fromLatin1(XdgOpen));
}

UrlOpener::UrlOpener(Logger *logger, const QString &url, const QString &failureLine)
    : m_logger(logger), m_url(url), m_failureLine(failureLine)
{
}

void UrlOpener::start(const QString &program)
{
    m_program = program;
    log(QStringLiteral("Attempting to open the URL using ") + program + QStringLiteral(" : ")
        + quotedCommand(program, m_url));
    // Not a child of the opener: a process object that is destroyed ends its
    // process, and the browser must stay. It goes with the opener only once it
    // has ended, and is left running when the program ends first.
    m_process = new QProcess;
    m_process->setProgram(program);
    m_process->setArguments({m_url});
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Its own session: a signal to the wizard's terminal or process group does
    // not reach the browser.
    m_process->setChildProcessModifier([] { ::setsid(); });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        // A command ended by a signal reports it as a shell would.
        ended(exitStatus == QProcess::NormalExit ? exitCode : SignalStatusBase + exitCode);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(NotStartedStatus);
    });
    m_process->start();
}

void UrlOpener::ended(int status)
{
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;

    if (status == 0) {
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

void UrlOpener::log(const QString &text)
{
    if (m_logger)
        m_logger->log(text);
}
