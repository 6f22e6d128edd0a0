#include "wizard/ProcessExit.h"

#include <cstdio>
#include <unistd.h>

void endProcess(int status)
{
    fflush(nullptr);
    _exit(status);
}
