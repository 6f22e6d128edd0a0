#pragma once

#include <QtGlobal>

// How far the process's peak resident memory (VmHWM) rises above its size at
// a starting point: making the object resets the kernel's peak to the present
// size, so what came before does not hide what comes after.
class PeakMemory
{
public:
    PeakMemory();

    // Whether the peak could be reset and read.
    bool isValid() const { return m_startKiB > 0; }
    qint64 growthKiB() const;

private:
    qint64 m_startKiB = 0;
};
