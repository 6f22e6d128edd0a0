#include "core/ScriptProcessGroups.h"

#include <atomic>
#include <ctime>

#include <sched.h>
#include <signal.h>

namespace {

// A slot holds a group leader's pid, Free, or Reserved while its script is
// being started.
constexpr pid_t Free = 0;
constexpr pid_t Reserved = -1;
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler must reach the groups without a lock");

std::atomic<pid_t> slots[ScriptProcessGroups::Capacity];
std::atomic<bool> ending{false};
// How many enders are signalling groups right now; a group's shell is not
// reaped meanwhile, so its pid cannot pass to another process under them.
std::atomic<int> signalling{0};

struct Groups
{
    pid_t pids[ScriptProcessGroups::Capacity];
    int count = 0;
};

// The registered groups, each sent the signal while it is registered.
Groups signalRegistered(int signalNumber)
{
    Groups groups;
    ++signalling;
    for (std::atomic<pid_t> &slot : slots) {
        const pid_t group = slot.load();
        if (group > 0) {
            ::kill(-group, signalNumber);
            groups.pids[groups.count++] = group;
        }
    }
    --signalling;
    return groups;
}

bool anyRegistered(const Groups &groups)
{
    for (int i = 0; i < groups.count; ++i) {
        for (const std::atomic<pid_t> &slot : slots) {
            if (slot.load() == groups.pids[i])
                return true;
        }
    }
    return false;
}

long long monotonicMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Until every one of the groups' shells has been reaped by its runner.
void waitForShells(const Groups &groups, int milliseconds)
{
    const long long deadline = monotonicMs() + milliseconds;
    const timespec pause = {0, 20 * 1000 * 1000};
    while (anyRegistered(groups) && monotonicMs() < deadline)
        ::nanosleep(&pause, nullptr);
}

} // namespace

pid_t ScriptProcessGroups::start(const std::function<pid_t()> &spawn)
{
    std::atomic<pid_t> *reserved = nullptr;
    for (std::atomic<pid_t> &slot : slots) {
        pid_t expected = Free;
        if (slot.compare_exchange_strong(expected, Reserved)) {
            reserved = &slot;
            break;
        }
    }
    if (!reserved)
        return -1;
    const pid_t group = spawn();
    reserved->store(group > 0 ? group : Free);
    // Registered before `ending` is read, and endAll sets `ending` before it
    // reads the slots: whichever comes second sees the other.
    if (group > 0 && ending.load())
        ::kill(-group, SIGKILL);
    return group;
}

void ScriptProcessGroups::finished(pid_t group)
{
    for (std::atomic<pid_t> &slot : slots) {
        pid_t expected = group;
        slot.compare_exchange_strong(expected, Free);
    }
    while (signalling.load() != 0)
        ::sched_yield();
}

// A group's shell is reaped by its runner only after finished(): while it is
// registered its pid cannot have been given to another process, and once it
// is reaped the rest of its group keeps the number taken. SIGKILL goes to
// every group, also to one whose shell ended on SIGTERM: what it left running
// in the background may ignore SIGTERM.
void ScriptProcessGroups::endAll(int graceMs)
{
    ending.store(true);
    const Groups groups = signalRegistered(SIGTERM);
    if (groups.count == 0)
        return;
    waitForShells(groups, graceMs);
    for (int i = 0; i < groups.count; ++i)
        ::kill(-groups.pids[i], SIGKILL);
    waitForShells(groups, 500);
}
