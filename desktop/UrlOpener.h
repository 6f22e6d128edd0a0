#pragma once

#include "desktop/HomeOwner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

class Logger;

// Opens a web page in the user's browser: xdg-open with the address as its one
// argument, and Firefox the same way when xdg-open cannot be started or fails
// within FallbackWindowMs (no handler for web pages, say). Neither is waited
// for: outside the big desktops xdg-open runs until the browser it started is
// closed, and the window must answer meanwhile; a failure after the window is
// that browser ending, and brings no second browser. Their exits are watched
// from the event loop of the thread that opens, and the opener deletes itself
// once the outcome is known. The browser is started in a session of its own
// and is never ended by the opener, so it outlives the program.
//
// As root, both run as the user who started the wizard, or else the home's
// owner (HomeOwner): when no such user can be found, or the child cannot
// become that user, nothing is started and the log gives the address to open
// by hand.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    static constexpr int FallbackWindowMs = 5000;

    // Whether Firefox is tried when xdg-open fails early; without it, only a
    // program that cannot be started is logged (failureLine).
    enum class Fallback { Firefox, None };

    // Starts opening the URL. When neither command opens it, failureLine is
    // logged after the opener's own lines. The log may go away first: what
    // follows is then not logged.
    static void open(Logger *logger, const QString &url, const QString &failureLine,
                     Fallback fallback = Fallback::Firefox);

private:
    UrlOpener(Logger *logger, const QString &url, const QString &failureLine, Fallback fallback,
              const HomeOwner &owner);
    ~UrlOpener() override;

    void begin();
    void start(const QString &program);
    void ended(int status);
    bool childRefusedTheUser();
    void giveUp(const QString &why);
    void log(const QString &text);

    QPointer<Logger> m_logger;
    QString m_url;
    QString m_failureLine;
    Fallback m_fallback;
    HomeOwner m_owner;
    QString m_program;
    QProcess *m_process = nullptr;
    QElapsedTimer m_running;
    // Read end of a pipe on which a child that could not become the home's
    // owner says so before it ends.
    int m_refusal = -1;
};
