#include "wizard/ProcessExit.h"

#include "core/WorkingFolder.h"

#include <cstdio>
#include <unistd.h>

void endProcess(int status)
{
    // _exit skips the destructors that would remove the run's working files.
    WorkingFolder::removeForRun();
    fflush(nullptr);
    _exit(status);
}
