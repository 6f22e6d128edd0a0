#include "networkmanager/settings/ScriptProcessGroups.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <signal.h>

namespace {

QMutex groupsMutex;
QList<pid_t> runningGroups;
bool ending = false;

bool anyRunning(const QList<pid_t> &groups)
{
    QMutexLocker locker(&groupsMutex);
    for (pid_t group : groups) {
        if (runningGroups.contains(group))
            return true;
    }
    return false;
}

// Until every one of the groups' shells has been reaped by its runner.
void waitForShells(const QList<pid_t> &groups, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (anyRunning(groups) && clock.elapsed() < milliseconds)
        QThread::msleep(20);
}

} // namespace

pid_t ScriptProcessGroups::start(const std::function<pid_t()> &spawn)
{
    QMutexLocker locker(&groupsMutex);
    const pid_t group = spawn();
    if (group <= 0)
        return group;
    if (ending)
        ::kill(-group, SIGKILL);
    else
        runningGroups.append(group);
    return group;
}

void ScriptProcessGroups::finished(pid_t group)
{
    QMutexLocker locker(&groupsMutex);
    runningGroups.removeAll(group);
}

// A group's shell is reaped by its runner only after finished(): while it is
// registered its pid cannot have been given to another process, and once it
// is reaped the rest of its group keeps the number taken. SIGKILL goes to
// every group, also to one whose shell ended on SIGTERM: what it left running
// in the background may ignore SIGTERM.
void ScriptProcessGroups::endAll(int graceMs)
{
    QList<pid_t> groups;
    {
        QMutexLocker locker(&groupsMutex);
        ending = true;
        groups = runningGroups;
        for (pid_t group : std::as_const(groups))
            ::kill(-group, SIGTERM);
    }
    if (groups.isEmpty())
        return;
    waitForShells(groups, graceMs);
    for (pid_t group : std::as_const(groups))
        ::kill(-group, SIGKILL);
    waitForShells(groups, 500);
}
