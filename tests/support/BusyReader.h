#pragma once

#include <QObject>

// A reader that falls behind: once the first bytes of the next network reply
// handled on this thread have come, and the code under test has taken them,
// the thread is kept busy for a while, once. Meanwhile only the network
// layer's read-ahead limit bounds what it reads from a server that sends
// without end; a reader that keeps pace would hide a missing limit. Watches
// the application's events from construction to destruction.
class BusyReader : public QObject
{
public:
    explicit BusyReader(unsigned long busyMs);
    ~BusyReader() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    unsigned long m_busyMs;
    bool m_watching = false;
};
