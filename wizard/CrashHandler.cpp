#include "wizard/CrashHandler.h"

#include "wizard/ProcessExit.h"
#include "wizard/TerminationSignals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include <sys/syscall.h>

namespace {

char reportPath[PATH_MAX];
constexpr int MaxFrames = 50;
// The signals of a fault (a trap and a refused system call too): the thread
// that caused one cannot go on, so the handler ends the run itself.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Enough for the report's back trace after an overflow has used up the stack.
constexpr size_t AlternateStackSize = 64 * 1024;
alignas(16) char alternateStack[AlternateStackSize];
// The thread in the handler; 0 while none is.
std::atomic<long> handlingThread{0};

// Small writers, since printf-like formatting is not safe in a signal handler.
void writeText(int fd, const char *text)
{
    const size_t length = strlen(text);
    if (write(fd, text, length) < 0)
        return;
}

void writeDecimal(int fd, long value)
{
    char digits[24];
    int pos = int(sizeof digits);
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    digits[--pos] = '\0';
    do {
        digits[--pos] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[--pos] = '-';
    writeText(fd, digits + pos);
}

// A pointer as the C library's %p prints it: "0x..." in lower case, "(nil)" for null.
void writePointer(int fd, const void *pointer)
{
    if (!pointer) {
        writeText(fd, "(nil)");
        return;
    }
    char digits[2 * sizeof(uintptr_t) + 3];
    int pos = int(sizeof digits);
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    digits[--pos] = '\0';
    do {
        digits[--pos] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    digits[--pos] = 'x';
    digits[--pos] = '0';
    writeText(fd, digits + pos);
}

// The saved instruction pointer of the interrupted context.
void *faultingInstruction(void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void *>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

// A thread without an alternate stack of its own gets this one.
bool useAlternateStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0)
        return false;
    if (!(current.ss_flags & SS_DISABLE))
        return true;
    stack_t alternate = {};
    alternate.ss_sp = alternateStack;
    alternate.ss_size = sizeof alternateStack;
    return sigaltstack(&alternate, nullptr) == 0;
}

void writeReport(int fd, int signalNumber, siginfo_t *info, void *context)
{
    void *instruction = faultingInstruction(context);
    const char *description = sigdescr_np(signalNumber);
    writeText(fd, "signal ");
    writeDecimal(fd, signalNumber);
    writeText(fd, " (");
    writeText(fd, description ? description : "Unknown signal");
    writeText(fd, "), address is ");
    writePointer(fd, info ? info->si_addr : nullptr);
    writeText(fd, " from ");
    writePointer(fd, instruction);
    writeText(fd, "\n");

    // Frame 0 is this handler; frame 1 is replaced by the faulting instruction.
    void *frames[MaxFrames];
    const int count = backtrace(frames, MaxFrames);
    if (count >= 2) {
        frames[1] = instruction;
        for (int i = 1; i < count; ++i) {
            writeText(fd, "[bt]: (");
            writeDecimal(fd, i);
            writeText(fd, ") ");
            backtrace_symbols_fd(&frames[i], 1, fd);
        }
    }
}

} // namespace

bool installCrashHandler(const char *path)
{
    if (strlen(path) >= sizeof reportPath)
        return false;
    strcpy(reportPath, path);

    // The first backtrace() loads the unwinder, which is not safe inside a
    // signal handler; do it now.
    void *warmUp[1];
    backtrace(warmUp, 1);

    if (!useAlternateStack())
        return false;
    // SA_NODEFER: a fault while the report is written comes back here
    // instead of ending the process before its clean-up. The termination
    // signals wait, so that the crash's status is the process's.
    struct sigaction action = {};
    action.sa_sigaction = crashHandler;
    action.sa_mask = TerminationSignals::handled();
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK | SA_NODEFER;
    for (int signalNumber : CrashSignals) {
        if (sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}

void crashHandler(int signalNumber, siginfo_t *info, void *context)
{
    const long thread = syscall(SYS_gettid);
    long idle = 0;
    if (!handlingThread.compare_exchange_strong(idle, thread)) {
        // This thread faulted in its own report: on to the clean-up.
        if (idle == thread)
            endProcessInSignalHandler(signalNumber);
        // Another thread ends the process.
        for (;;)
            pause();
    }

    // The report has a fixed name in a shared directory: whatever is there
    // (a link planted by someone else) goes, and only a new file is written.
    unlink(reportPath);
    const int fd = open(reportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeReport(fd, signalNumber, info, context);
        close(fd);
    }
    endProcessInSignalHandler(signalNumber);
}
