#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QThread;

// The wizard's worker threads that may still run (the configuration loader,
// later the settings, script and support-file workers). They use the log and
// the shared engines, so the wizard waits for all of them before the main
// window and its log go away. Lives on the GUI thread.
//
// An owner that keeps its worker calls add(); an owner that is deleted while
// its worker still runs hands it over with release() instead of deleting a
// running thread (which would abort the process).
class WorkerRegister : public QObject
{
    Q_OBJECT

public:
    WorkerRegister() = default;
    ~WorkerRegister() override;

    // Watches a worker that its owner keeps and deletes; forgotten once deleted.
    void add(QThread *worker);
    // Takes the worker over: deleted at once when it does not run, else as
    // soon as it has ended (or by waitForAll).
    void release(QThread *worker);
    // Blocks until every watched or released worker has ended, then deletes
    // the released ones.
    void waitForAll();

    // Workers that still run.
    int runningCount() const;
    // What the workers that still run are doing, in words for the user
    // ("the support file", ...), one entry per worker.
    QStringList runningDescriptions() const;

private:
    void deleteReleased(QThread *worker);

    QList<QPointer<QThread>> m_watched;
    QList<QThread *> m_released;
};
