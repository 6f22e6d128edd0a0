#include "wizard/TerminationSignals.h"

#include "wizard/ProcessExit.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process without a fault. The
// real-time range follows at run time: glibc keeps the lowest real-time
// numbers for its own threads and timers and starts SIGRTMIN above them, so
// the range from SIGRTMIN to SIGRTMAX is what the process may handle.
constexpr int FixedSignals[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                SIGSTKFLT
#endif
};

int pipeEnds[2] = {-1, -1};
// The event loop reads the pipe.
std::atomic<bool> loopReads{false};
// The loop has read a signal from the pipe: its clean-up runs.
std::atomic<bool> loopTook{false};
// The first signal written to the pipe; 0 while none is.
std::atomic<int> firstSignal{0};
// Wakes the watchdog for each signal written to the pipe.
sem_t watchdogWake;

void handleSignal(int signalNumber);

// A real-time signal with a handler of another part of the process is that
// part's to use.
bool handledHere(int signalNumber)
{
    struct sigaction current = {};
    if (::sigaction(signalNumber, nullptr, &current) != 0)
        return false;
    if ((current.sa_flags & SA_SIGINFO) != 0)
        return false;
    return current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN || current.sa_handler == handleSignal;
}

void sleepMs(int milliseconds)
{
    timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Runs with every signal blocked. It does what a signal handler would, with
// the same signal-safe calls: the GUI thread it stands in for may hold any
// lock.
void watchTheLoop()
{
    for (;;) {
        if (::sem_wait(&watchdogWake) != 0)
            continue;
        sleepMs(TerminationSignals::LoopGraceMs);
        if (loopTook.load())
            continue;
        const int signalNumber = firstSignal.load();
        logSignalEndInSignalHandler(signalNumber, "the window did not take it in time");
        endProcessInSignalHandler(signalNumber);
    }
}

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
        int none = 0;
        firstSignal.compare_exchange_strong(none, signalNumber);
        ::sem_post(&watchdogWake);
        errno = savedErrno;
        if (loopReads.load())
            return;
    }
    logSignalEndInSignalHandler(signalNumber, "in its handler");
    endProcessInSignalHandler(signalNumber);
}

// While one of them ends the run, the others wait: the first one's status is
// the process's.
bool installHandlers()
{
    const sigset_t handled = TerminationSignals::handled();
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    action.sa_mask = handled;
    action.sa_flags = SA_RESTART;
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
        if (sigismember(&handled, signalNumber) == 1 && ::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

void restoreDefaults()
{
    const sigset_t handled = TerminationSignals::handled();
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
        if (sigismember(&handled, signalNumber) == 1)
            std::signal(signalNumber, SIG_DFL);
    }
}

void closePipe()
{
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

// The watchdog inherits a mask that blocks every signal, so that none is
// delivered to it instead of to the threads that take them.
bool startWatchdog()
{
    if (::sem_init(&watchdogWake, 0, 0) != 0)
        return false;
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0)
        return false;
    bool started = true;
    try {
        std::thread(watchTheLoop).detach();
    } catch (...) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace

sigset_t TerminationSignals::handled()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : FixedSignals)
        sigaddset(&set, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        if (handledHere(signalNumber))
            sigaddset(&set, signalNumber);
    }
    return set;
}

TerminationSignals::TerminationSignals()
{
    // Without the pipe or the watchdog every signal ends the run in its
    // handler.
    if (startWatchdog() && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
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
    loopTook = true;
    emit received(number);
    endProcessOnSignal(number);
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    if (::read(pipeEnds[0], &number, 1) != 1)
        return;
    loopTook = true;
    emit received(number);
}
