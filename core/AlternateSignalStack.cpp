#include "core/AlternateSignalStack.h"

#include <csignal>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::size_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : 4096;
}

} // namespace

// The stack is mapped with an inaccessible page below it: a handler that
// overruns it faults there instead of writing over other memory.
AlternateSignalStack::AlternateSignalStack()
{
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) != 0)
        return;
    if (!(current.ss_flags & SS_DISABLE)) {
        m_active = true;
        return;
    }
    const std::size_t guard = pageSize();
    void *mapping = ::mmap(nullptr, guard + Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                           -1, 0);
    if (mapping == MAP_FAILED)
        return;
    stack_t alternate = {};
    alternate.ss_sp = static_cast<char *>(mapping) + guard;
    alternate.ss_size = Size;
    if (::mprotect(mapping, guard, PROT_NONE) != 0 || ::sigaltstack(&alternate, nullptr) != 0) {
        ::munmap(mapping, guard + Size);
        return;
    }
    m_mapping = mapping;
    m_active = true;
}

// The stack is the thread's until it is switched off: only then may it go.
AlternateSignalStack::~AlternateSignalStack()
{
    if (!m_mapping)
        return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    if (::sigaltstack(&off, nullptr) == 0)
        ::munmap(m_mapping, pageSize() + Size);
}
