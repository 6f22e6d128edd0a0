#pragma once

#include <QString>
#include <QThread>

class Logger;

// Runs one of a profile's transition scripts (the administrator's shell text)
// on a thread of its own: writes it to "brightharbour.sh" in the current
// directory, makes it executable, runs it through the shell, logs its status
// and removes the file again. The file name is fixed, so only one runner may
// work at a time; the pages start them one after another.
class ThreadRunScript : public QThread
{
public:
    // The run mode is accepted for the callers' sake and changes nothing.
    ThreadRunScript(Logger *logger, const QString &script, int runMode = 1);

protected:
    void run() override;

private:
    bool writeScriptFile();
    bool makeScriptExecutable();
    void deleteScriptFile();

    Logger *m_logger;
    QString m_script;
};
