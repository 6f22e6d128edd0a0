/*
 * Keeps worker threads in two lists: those an owner still holds, through pointers that turn null
 * on deletion, and those handed over, which this class deletes. A released worker that still runs
 * leaves its list by its finished() signal or by waitForAll(), which the destructor calls, and
 * both roads end in deleteReleased().
 */
#include "wizard/WorkerRegister.h"

#include "core/config/ThreadLoadConfig.h"
#include "networkmanager/settings/CheckSettings.h"
#include "networkmanager/settings/ThreadRunScript.h"
#include "server/CreateTroubleTicket.h"

#include <QThread>

WorkerRegister::~WorkerRegister()
{
    waitForAll();
}

void WorkerRegister::add(QThread *worker)
{
    if (worker && !m_watched.contains(worker))
        m_watched.append(worker);
}

void WorkerRegister::release(QThread *worker)
{
    if (!worker)
        return;
    // Taken off first, so a worker is not watched and released at once and the running count can't
    // include it twice.
    m_watched.removeAll(worker);
    if (!worker->isRunning()) {
        delete worker;
        return;
    }
    m_released.append(worker);
    // finished() is emitted from the worker's own thread; this runs on ours.
    connect(worker, &QThread::finished, this, [this, worker] { deleteReleased(worker); });
}

void WorkerRegister::deleteReleased(QThread *worker)
{
    // Leaving the list is the claim to delete: when waitForAll() came first, a finished() call
    // still queued finds no entry and stops before it touches the dead pointer.
    if (!m_released.removeOne(worker))
        return;
    // finished() comes just before the thread's last steps.
    worker->wait();
    delete worker;
}

void WorkerRegister::waitForAll()
{
    for (const QPointer<QThread> &worker : std::as_const(m_watched)) {
        if (worker)
            worker->wait();
    }
    while (!m_released.isEmpty())
        deleteReleased(m_released.first());
}

namespace {

QString describe(QThread *worker)
{
    if (dynamic_cast<ThreadLoadConfig *>(worker))
        return QStringLiteral("the loading of the configuration");
    if (dynamic_cast<CheckSettings *>(worker))
        return QStringLiteral("the check of the network settings");
    if (dynamic_cast<ThreadRunScript *>(worker))
        return QStringLiteral("a configuration script");
    if (dynamic_cast<CreateTroubleTicket *>(worker))
        return QStringLiteral("the support file");
    return QStringLiteral("a background task");
}

} // namespace

QStringList WorkerRegister::runningDescriptions() const
{
    QStringList words;
    for (const QPointer<QThread> &worker : m_watched) {
        if (worker && worker->isRunning())
            words.append(describe(worker));
    }
    // No null test here: a released worker leaves this list before it is deleted, whereas a
    // watched one may vanish with its owner.
    for (QThread *worker : m_released) {
        if (worker->isRunning())
            words.append(describe(worker));
    }
    return words;
}

int WorkerRegister::runningCount() const
{
    int count = 0;
    for (const QPointer<QThread> &worker : m_watched)
        count += worker && worker->isRunning() ? 1 : 0;
    for (QThread *worker : m_released)
        count += worker->isRunning() ? 1 : 0;
    return count;
}
