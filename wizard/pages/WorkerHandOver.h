#pragma once

class QThread;
class WorkerRegister;

// Hands a page's worker thread over when the page goes: the register deletes
// it once it has ended. Without a register (a page outside a main window) the
// worker is waited for and deleted here.
void handOverWorker(WorkerRegister *workers, QThread *worker);
