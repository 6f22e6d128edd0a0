/*
 * Copies the arguments, then removes password values from the original memory, and shuts the
 * process off from core dumps. The copy has to come first, since blanking destroys the values.
 */
#include "wizard/CommandLine.h"

#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>

QList<QByteArray> copyArguments(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

namespace {

// True when each argument starts right after the terminator of the one before; a null pointer
// gives false.
bool laidOutInOneBlock(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i - 1] || argv[i] != argv[i - 1] + std::strlen(argv[i - 1]) + 1)
            return false;
    }
    return argc > 0 && argv[argc - 1];
}

} // namespace

void blankPasswordArguments(int argc, char **argv)
{
    QList<bool> secret(argc, false);
    bool any = false;
    for (int i = 0; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && std::strcmp(argv[i], "-password") == 0)
            secret[i + 1] = any = true;
    }
    if (!any)
        return;

    // Scattered arguments cannot be moved up, so each value is zeroed where it lies.
    if (!laidOutInOneBlock(argc, argv)) {
        for (int i = 0; i < argc; ++i) {
            if (secret[i])
                std::memset(argv[i], 0, std::strlen(argv[i]));
        }
        return;
    }

    char *const end = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
    // Every argument only moves towards the start, so copying front to back
    // never overwrites one that is still to be moved.
    char *next = argv[0];
    for (int i = 0; i < argc; ++i) {
        // For "-password", "abc", "x" the value shrinks to its terminator, "x" moves up three
        // bytes and three bytes are left to zero.
        const size_t length = secret[i] ? 0 : std::strlen(argv[i]);
        std::memmove(next, argv[i], length);
        next[length] = '\0';
        argv[i] = next;
        next += length + 1;
    }
    std::memset(next, 0, size_t(end - next));
}

void protectProcessMemory()
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
