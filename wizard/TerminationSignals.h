#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a signal of the GUI thread's event loop. The
// handler only writes the signal's number into a pipe (the one thing a signal
// handler may safely do here); the read end wakes the event loop, which emits
// received() with the number, so the clean-up runs in ordinary code. One
// object per process; the handlers stay installed until it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    TerminationSignals();
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up; the signals then
    // keep their default action.
    bool isActive() const { return m_active; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_active = false;
};
