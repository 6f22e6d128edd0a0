/*
 * Passes a worker to the register, or blocks the caller until the thread ends.
 */
#include "wizard/pages/WorkerHandOver.h"

#include "wizard/WorkerRegister.h"

#include <QThread>

void handOverWorker(WorkerRegister *workers, QThread *worker)
{
    if (workers) {
        workers->release(worker);
        return;
    }
    worker->wait();
    delete worker;
}
