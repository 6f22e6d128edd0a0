#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM, the signals
// whose default action ends the run without a fault, as a signal of the GUI
// thread's event loop. While the loop runs the handler only writes the
// signal's number into a pipe (the one thing a signal handler may safely do
// here); the read end wakes the event loop, which emits received() with the
// number, so the clean-up runs in ordinary code. Once the loop has returned
// nothing would read the pipe: from eventLoopEnded() on, for the rest of the
// process, the handler itself ends the run (endProcessInSignalHandler), so a
// signal during the last clean-up is neither lost nor leaves the run's
// working files behind. One object per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 7> Handled = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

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
