#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

// Every signal whose default action ends the run, other than a fault's (the
// crash handler's), as a signal of the GUI thread's event loop: SIGTERM,
// SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the real-time range.
// SIGPIPE is ignored instead: a peer that goes away is an error of the write,
// not the end of the run.
//
// While the loop runs the handler only writes the signal's number into a
// pipe (the one thing a signal handler may safely do here); the read end
// wakes the event loop, which emits received() with the number, so the
// clean-up runs in ordinary code. A loop that does not take it within
// LoopGraceMs (the GUI thread is blocked: before the loop starts, or in a
// synchronous call) is not waited for: a watchdog thread then does the
// signal-safe clean-up and ends the run by the signal itself. Once the loop
// has returned nothing would read the pipe: from eventLoopEnded() on, for the
// rest of the process, the handler itself ends the run
// (endProcessInSignalHandler), so a signal during the last clean-up is
// neither lost nor leaves the run's working files behind. One object per
// process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr int LoopGraceMs = 1000;

    // The signals handled here; a real-time signal that a library of the
    // process already handles is left to it.
    static sigset_t handled();

    TerminationSignals();
    ~TerminationSignals() override;

    // False when a handler could not be installed; the signals then keep
    // their default action.
    bool isActive() const { return m_active; }

    // The event loop has returned: a signal that came too late for it is
    // received() now and ends the process, later ones end it in their
    // handler.
    void eventLoopEnded();

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_active = false;
};
