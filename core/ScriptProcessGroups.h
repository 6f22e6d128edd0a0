#pragma once

#include <sys/types.h>

#include <functional>

// The process groups of the transition scripts that run now, one per script:
// a script's shell and everything it starts share the group, so ending the
// group ends the whole script, however deep its children go. Used from the
// script runners' threads and from whatever ends the process, a signal
// handler included: the groups are kept in a fixed table of atomics, never
// behind a lock that the interrupted thread might hold.
class ScriptProcessGroups
{
public:
    // How long a script is given to end on SIGTERM before SIGKILL follows.
    static constexpr int TerminationGraceMs = 2000;
    // Scripts that may run at once; one more is not started.
    static constexpr int Capacity = 16;

    // Starts the script through `spawn` (which returns the new group leader's
    // pid, or -1) so that no end of the process slips between the start and
    // the registration: once ending has begun, a new script is killed at once.
    // -1 without calling `spawn` when Capacity scripts already run.
    static pid_t start(const std::function<pid_t()> &spawn);
    // The script's shell has been reaped: its group is no longer ours to signal.
    static void finished(pid_t group);
    // Ends every registered group: SIGTERM, then SIGKILL to what is left after
    // the grace period. No script starts afterwards. Blocks for at most the
    // grace period and a little more. Makes only async-signal-safe calls.
    static void endAll(int graceMs = TerminationGraceMs);
};
