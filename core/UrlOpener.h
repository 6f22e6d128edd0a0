#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

class Logger;

// Opens a web page in the user's browser: xdg-open with the address as its one
// argument, and Firefox the same way when xdg-open cannot be started or ends in
// failure (no handler for web pages, say). Neither is waited for: outside the
// big desktops xdg-open runs until the browser it started is closed, and the
// window must answer meanwhile. Their exits are watched from the event loop of
// the thread that opens, and the opener deletes itself once the outcome is
// known. The browser is started in a session of its own and is never ended by
// the opener, so it outlives the program.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    // Starts opening the URL. When neither command opens it, failureLine is
    // logged after the opener's own lines. The log may go away first: what
    // follows is then not logged.
    static void open(Logger *logger, const QString &url, const QString &failureLine);

private:
    UrlOpener(Logger *logger, const QString &url, const QString &failureLine);

    void start(const QString &program);
    void ended(int status);
    void log(const QString &text);

    QPointer<Logger> m_logger;
    QString m_url;
    QString m_failureLine;
    QString m_program;
    QProcess *m_process = nullptr;
};
