#pragma once

#include <cstddef>

// A stack of its own for the signal handlers of the thread that makes it, so
// that a stack overflow on that thread still reaches the crash handler, which
// removes the run's working folder (where a key may lie in clear): without
// one, the fault's handler would need the stack that has run out, and the
// kernel ends the process on the spot. Every thread the wizard starts makes
// one first thing in its run() and keeps it to the end; a thread that already
// has one keeps its own.
class AlternateSignalStack
{
public:
    // Enough for the crash report's back trace after an overflow has used up
    // the thread's own stack.
    static constexpr std::size_t Size = 64 * 1024;

    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack &) = delete;
    AlternateSignalStack &operator=(const AlternateSignalStack &) = delete;

    // The thread has an alternate stack (this one or one it had).
    bool isActive() const { return m_active; }

private:
    void *m_mapping = nullptr; // null when the thread kept the stack it had
    bool m_active = false;
};
