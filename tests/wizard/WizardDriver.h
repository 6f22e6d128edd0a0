#pragma once

#include "support/MessageBoxAnswerer.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QMainWindow;
class QWidget;

// Walks the wizard as a user would: looks at which panel of the main window
// shows, answers message boxes, clicks buttons by their object names, and
// saves a screenshot (QWidget::grab) of every step into a folder. One walk
// serves scripts/demo and the end-to-end tests, so the screenshots of both
// come from the same clicks.
class WizardDriver : public QObject
{
    Q_OBJECT

public:
    // Screenshots go to the folder, which is made when missing, numbered from
    // firstNumber on (a later walk's may follow an earlier one's). Made before
    // the wizard's event loop runs, the driver answers the root warning of a
    // window that sees root with Yes, so that the walk can go on.
    WizardDriver(QMainWindow *window, const QString &screenshotDir, int firstNumber = 1);

    // The object name of the panel on show.
    QString currentPanel() const;
    // Waits (running the event loop) until the named panel shows; false
    // when it has not after timeoutMs.
    bool waitForPanel(const QString &panel, int timeoutMs);
    // Saves the window, or the widget given (a dialog, say), as "NN-name.png"
    // and returns the file's path; empty when it could not be saved.
    QString saveScreenshot(const QString &name, QWidget *widget = nullptr);
    // Clicks the push button of that object name; false when there is none
    // or it cannot be clicked.
    bool click(const QString &buttonName);
    // Clicks the entry in that row of the list widget of that object name;
    // false when there is none.
    bool chooseEntry(const QString &listName, int row);

    MessageBoxAnswerer &boxes() { return m_boxes; }
    QStringList screenshots() const { return m_screenshots; }
    // What the walk saw, one line per step, for the person who runs it.
    QStringList report() const { return m_report; }

    // Page 0: the loading panel, then whatever the configuration leads to
    // (the next panel, a message box, or the window closing). False when the
    // loading did not end within timeoutMs. As root, the root warning is
    // waited for first.
    bool walkConfigurationLoad(int timeoutMs = 60000);
    // From the network list, the adapter list or the message page on to the
    // credentials page, taking the first network and the first adapter
    // listed; a screenshot of every page reached. False when the walk stops
    // elsewhere.
    bool walkToCredentials();
    // From the credentials page on to the connected page: continues with the
    // credentials shown, waits while the configuration and authentication
    // pages work and skips a validation that fails; a screenshot of every
    // panel on the way. False when the walk stops elsewhere.
    bool walkToConnected(int timeoutMs = 120000);
    // Whether walkToConnected skipped a validation that failed.
    bool validationSkipped() const { return m_validationSkipped; }

private:
    QMainWindow *m_window;
    QString m_dir;
    int m_firstNumber;
    MessageBoxAnswerer m_boxes;
    QStringList m_screenshots;
    QStringList m_report;
    bool m_rootWarningExpected = false;
    bool m_validationSkipped = false;
};
