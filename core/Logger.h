#pragma once

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

// The one program log of a run. Every line is kept in memory (the log dialog,
// the support file and the log upload read it) and written at once to the log
// file. Registered secrets are replaced by their labels before a line is stored.
// Safe to call from any thread; nothing called while the lock is held may log.
class Logger : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *DefaultPath = "/tmp/brightharbour.log";

    Logger();
    // Logs to another file; tests use it so they do not share the fixed path.
    explicit Logger(const QString &path);
    ~Logger() override;

    void log(const QString &text);
    QStringList getLines();

    // While one lives, the lines its thread logs are held back, and they are
    // written together when it ends: work that logs beside another thread's
    // leaves one block in the log instead of lines strewn among the other's.
    // Within an outer one it holds nothing of its own. A null log is allowed.
    class HeldLines
    {
    public:
        explicit HeldLines(Logger *logger);
        ~HeldLines();
        HeldLines(const HeldLines &) = delete;
        HeldLines &operator=(const HeldLines &) = delete;

    private:
        Logger *m_logger; // null when there is no log or an outer block holds
    };
    // Writes every line held so far, of every thread, now: the run ends
    // before their blocks do. Lines held later still wait for their block.
    // Gives up after a moment when another thread keeps the log's lock.
    void writeHeldLines();

    // The log file's descriptor, -1 when it could not be opened; for an end
    // in a signal handler, which may write to it but not through the file's
    // buffer. Every line is flushed as it is written, so what the descriptor
    // writes goes after it.
    int fileDescriptor() const;

    void addMask(const QString &secret, const QString &label);
    // The text with every registered secret replaced by its label, as a log
    // line would show it; for text that leaves the program by another way.
    QString maskSecrets(const QString &text);

private:
    void openFile(const QString &path);
    void write(const QString &line);

    QStringList m_lines;
    QMutex m_mutex;
    FILE *m_file = nullptr;
    QMap<QString, QString> m_masks;
    // The lines held back per thread (HeldLines), already masked.
    QHash<Qt::HANDLE, QStringList> m_held;
};

// Logs the line when there is a log: objects made without one (in tests, or
// as short-lived helpers) are given a null logger and stay silent.
void logTo(Logger *logger, const QString &text);

// The mask table's two operations, on the map alone.
void addMaskEntry(QMap<QString, QString> &masks, const QString &secret, const QString &label);
QString applyMasks(const QMap<QString, QString> &masks, const QString &text);
