#include "support/PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in kB; 0 when missing.
qint64 statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
{
    // "5" resets the peak resident size to the present one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return;
    clear.close();
    m_startKiB = statusKiB("VmRSS");
}

qint64 PeakMemory::growthKiB() const
{
    return statusKiB("VmHWM") - m_startKiB;
}
