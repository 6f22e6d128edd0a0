#pragma once

#include "core/WorkingFolder.h"

#include <QString>
#include <QThread>

class Logger;

// Runs one of a profile's transition scripts (the administrator's shell text)
// on a thread of its own: writes it to "brightharbour.sh" in the run's private
// folder, runs it with /bin/sh (so a folder on a noexec mount does not matter)
// in the current directory, logs its status and removes the file again. The
// shell leads a process group of its own (ScriptProcessGroups), so that the
// end of the process ends the script with everything it started. The file
// name is fixed within the folder, so only one runner may work at a time; the
// pages start them one after another.
class ThreadRunScript : public QThread
{
public:
    static constexpr const char *Shell = "/bin/sh";

    // The run mode is accepted for the callers' sake and changes nothing.
    ThreadRunScript(Logger *logger, const QString &script, int runMode = 1,
                    const WorkingFolder &folder = WorkingFolder::forRun());

protected:
    void run() override;

private:
    bool writeScriptFile();
    bool makeScriptExecutable();
    void deleteScriptFile();

    Logger *m_logger;
    QString m_script;
    QString m_path;
};
