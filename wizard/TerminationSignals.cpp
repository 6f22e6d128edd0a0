#include "wizard/TerminationSignals.h"

#include "wizard/ProcessExit.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
// The event loop reads the pipe.
std::atomic<bool> loopReads{false};

// The flag is read again after the write: when the loop has stopped reading
// meanwhile, the number may have come too late for it, and the handler ends
// the run itself. Should both end it, each clean-up step is safe to repeat.
void handleSignal(int signalNumber)
{
    if (loopReads.load()) {
        const int savedErrno = errno;
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a signal that will end the process.
        if (::write(pipeEnds[1], &number, 1) < 0) {
        }
        errno = savedErrno;
        if (loopReads.load())
            return;
    }
    endProcessInSignalHandler(signalNumber);
}

// While one of them ends the run, the others wait: the first one's status is
// the process's.
bool installHandlers()
{
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : TerminationSignals::Handled)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : TerminationSignals::Handled) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}

void restoreDefaults()
{
    for (int signalNumber : TerminationSignals::Handled)
        std::signal(signalNumber, SIG_DFL);
}

void closePipe()
{
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

TerminationSignals::TerminationSignals()
{
    // Without the pipe every signal ends the run in its handler.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
        loopReads = true;
    }
    m_active = installHandlers();
    if (!m_active)
        restoreDefaults();
}

// The handlers stay: a signal after this object has gone still ends the run
// with its clean-up.
TerminationSignals::~TerminationSignals()
{
    eventLoopEnded();
    m_notifier.reset();
    closePipe();
}

// Whoever receives the signal ends the run; with no one left to, it ends here.
void TerminationSignals::eventLoopEnded()
{
    if (!loopReads.exchange(false))
        return;
    unsigned char number = 0;
    if (::read(pipeEnds[0], &number, 1) != 1)
        return;
    emit received(number);
    endProcessOnSignal(number);
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    if (::read(pipeEnds[0], &number, 1) == 1)
        emit received(number);
}
