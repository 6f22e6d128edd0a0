// The register of live workers: a worker handed over while it still runs is
// neither deleted under it nor leaked, and waitForAll returns only once every
// worker has ended.
#include "wizard/WorkerRegister.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

namespace {

// A worker that runs until the test lets it end.
class HeldWorker : public QThread
{
public:
    QSemaphore go;

protected:
    void run() override { go.acquire(); }
};

} // namespace

class TestWorkerRegister : public QObject
{
    Q_OBJECT

private slots:
    void releasedWhileRunning()
    {
        WorkerRegister workers;
        auto *worker = new HeldWorker;
        QPointer<QThread> alive(worker);
        workers.add(worker);
        worker->start();
        workers.release(worker);
        QCoreApplication::processEvents();
        QVERIFY(alive);
        QCOMPARE(workers.runningCount(), 1);

        worker->go.release();
        QTRY_VERIFY(!alive);
        QCOMPARE(workers.runningCount(), 0);
    }

    void releasedBeforeStartIsDeletedAtOnce()
    {
        WorkerRegister workers;
        QPointer<QThread> alive(new HeldWorker);
        workers.release(alive);
        QVERIFY(!alive);
    }

    void waitForAllWaitsForWatchedAndReleased()
    {
        WorkerRegister workers;
        HeldWorker kept;
        auto *released = new HeldWorker;
        QPointer<QThread> alive(released);
        workers.add(&kept);
        kept.start();
        released->start();
        workers.release(released);

        kept.go.release();
        released->go.release();
        workers.waitForAll();
        QVERIFY(kept.isFinished());
        QVERIFY(!alive);
    }
};

QTEST_GUILESS_MAIN(TestWorkerRegister)
#include "tst_workerregister.moc"
