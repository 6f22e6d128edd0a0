/*
 * Drives a wizard window as a user would: it finds widgets by object name, clicks them, and keeps
 * numbered screenshots and a written report of what it saw. The three walks build on each other,
 * from loading the configuration to the credentials page and on to the connected page, each
 * starting where the one before ends. Progress is read from the name of the panel on show. The
 * walks share one message box answerer and compare its list with an earlier count to notice new
 * boxes.
 */
#include "WizardDriver.h"

#include "wizard/MainWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>


WizardDriver::WizardDriver(QMainWindow *window, const QString &screenshotDir, int firstNumber)
    : m_window(window), m_dir(screenshotDir), m_firstNumber(firstNumber)
{
    QDir().mkpath(m_dir);
    const auto *wizard = qobject_cast<MainWindow *>(window);
    // A window that is not a MainWindow casts to null, and then no warning is expected. The Yes is
    // queued here, before any walk, so that it is ready whenever the warning comes up.
    m_rootWarningExpected = wizard && wizard->runningAsRoot();
    if (m_rootWarningExpected)
        m_boxes.queue(QMessageBox::Yes);
}

QString WizardDriver::currentPanel() const
{
    // Without the stack, or with an empty one, the name is empty and matches none of the panels
    // the walks look for.
    const auto *stack = m_window->findChild<QStackedWidget *>(QStringLiteral("processStack"));
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

bool WizardDriver::waitForPanel(const QString &panel, int timeoutMs)
{
    // qWaitFor keeps the event loop running between checks, so the wizard can go on working
    // meanwhile.
    return QTest::qWaitFor([&] { return currentPanel() == panel; }, timeoutMs);
}

QString WizardDriver::saveScreenshot(const QString &name, QWidget *widget)
{
    // Only saved pictures are counted, so a failed one leaves no gap: with a first number of 3 and
    // two pictures saved, the next is "05-name.png".
    const qsizetype number = m_firstNumber + m_screenshots.size();
    const QString path = QDir(m_dir).filePath(QStringLiteral("%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name));
    if (!(widget ? widget : m_window)->grab().save(path))
        return QString();
    m_screenshots.append(path);
    return path;
}

bool WizardDriver::click(const QString &buttonName)
{
    auto *button = m_window->findChild<QPushButton *>(buttonName);
    // Refuses a button that a user could not press. True means that the click was sent, not that
    // the wizard moved on.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool WizardDriver::walkConfigurationLoad(int timeoutMs)
{
    if (m_rootWarningExpected) {
        const auto clicked = [&] {
            for (const MessageBoxAnswerer::Box &box : m_boxes.boxes()) {
                if (box.title == QLatin1String("Warning"))
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(clicked, timeoutMs)) {
            m_report.append(QStringLiteral("The root warning did not show."));
            return false;
        }
        // A click is not an answer until the wizard has taken it.
        const auto *wizard = qobject_cast<MainWindow *>(m_window);
        if (!QTest::qWaitFor([&] { return !wizard->startQuestionPending(); }, timeoutMs)) {
            m_report.append(QStringLiteral("The root warning was clicked, but its answer did not reach the wizard."));
            return false;
        }
        m_report.append(QStringLiteral("Running as root: the root warning answered Yes."));
    }
    // Counted after the root warning, so that only boxes raised from here on end the wait below.
    const qsizetype boxesBefore = m_boxes.boxes().size();
    const QString loading = QStringLiteral("loadConfig_page");
    if (!waitForPanel(loading, timeoutMs)) {
        m_report.append(QStringLiteral("The configuration-loading page did not show."));
        return false;
    }
    saveScreenshot(QStringLiteral("loading-configuration"));
    m_report.append(QStringLiteral("Page 0: loading the configuration."));

    // Page 0 is done when another panel shows, a box asks something, or the
    // wizard closes (an unreadable configuration).
    const bool ended = QTest::qWaitFor(
        [&] { return currentPanel() != loading || m_boxes.boxes().size() > boxesBefore || !m_window->isVisible(); },
        timeoutMs);
    if (!ended) {
        m_report.append(QStringLiteral("The configuration did not finish loading."));
        return false;
    }
    QTest::qWait(200); // let a switch that follows a box happen
    for (const MessageBoxAnswerer::Box &box : m_boxes.boxes().mid(boxesBefore))
        m_report.append(QStringLiteral("Message box \"%1\": %2").arg(box.title, box.text));
    if (m_window->isVisible()) {
        saveScreenshot(currentPanel());
        m_report.append(QStringLiteral("Then the panel '%1'.").arg(currentPanel()));
    } else {
        m_report.append(QStringLiteral("Then the wizard closed."));
    }
    // True says that loading ended, not that it succeeded: a message box or a closed wizard gets
    // here too, and the report tells which.
    return true;
}

bool WizardDriver::chooseEntry(const QString &listName, int row)
{
    auto *list = m_window->findChild<QListWidget *>(listName);
    QListWidgetItem *entry = list ? list->item(row) : nullptr;
    if (!entry)
        return false;
    // Items are drawn on the list's viewport and visualItemRect is in its coordinates, so the
    // click has to go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    return true;
}

bool WizardDriver::walkToCredentials()
{
    const QString credentials = QStringLiteral("welcome_page");
    // Pages 1, 2 and 3 come at most once each on the way.
    for (int step = 0; step < 3 && currentPanel() != credentials; ++step) {
        const QString panel = currentPanel();
        bool acted = false;
        if (panel == QLatin1String("networkselection_page")) {
            // The continue button is clicked only when the row was there to choose.
            acted = chooseEntry(QStringLiteral("networkSelect"), 0) && click(QStringLiteral("networkselect_continue"));
            m_report.append(QStringLiteral("Page 1: chose the first network."));
        } else if (panel == QLatin1String("adapterselect_page")) {
            acted = chooseEntry(QStringLiteral("adapterSelectWidget"), 0) &&
                    click(QStringLiteral("adapterselect_continue"));
            m_report.append(QStringLiteral("Page 2: chose the first adapter."));
        } else if (panel == QLatin1String("message_page")) {
            acted = click(QStringLiteral("message_continue"));
            m_report.append(QStringLiteral("Page 3: read the message."));
        }
        // There is no waiting here: the panel has to have changed by the time the click returns,
        // or the walk counts as stuck. A panel that none of the branches knows leaves acted false
        // and stops the walk as well.
        if (!acted || currentPanel() == panel) {
            m_report.append(panel == QLatin1String("configNotFoundPage")
                                ? QStringLiteral("Page 9: no network of the configuration fits this machine.")
                                : QStringLiteral("Stopped on the panel '%1'.").arg(panel));
            return false;
        }
        saveScreenshot(currentPanel());
    }
    // Three steps may have been used up with yet another panel showing.
    if (currentPanel() != credentials) {
        m_report.append(QStringLiteral("The credentials page did not show."));
        return false;
    }
    m_report.append(QStringLiteral("Page 4: the credentials page."));
    return true;
}

bool WizardDriver::walkToConnected(int timeoutMs)
{
    if (!click(QStringLiteral("welcomeContinueButton"))) {
        m_report.append(QStringLiteral("The credentials page cannot be left."));
        return false;
    }
    m_report.append(QStringLiteral("Page 4: continued with the credentials shown."));

    const QString connected = QStringLiteral("connected_page");
    const QString validationFailed = QStringLiteral("validationFailed");
    const QStringList ends = {connected, validationFailed, QStringLiteral("attemptFailedPage"),
                              QStringLiteral("fixConfigPage"), QStringLiteral("configNotFoundPage")};
    // Boxes answered before (the root warning) do not end the walk.
    const qsizetype boxesBefore = m_boxes.boxes().size();
    // Keeps the skip button from being clicked again while the failed validation is still on show.
    bool skipped = false;
    QString shown;
    QElapsedTimer timer;
    timer.start();
    // The walk also ends when the time is up, the window closes or a new message box appears.
    while (timer.elapsed() < timeoutMs && m_window->isVisible() && m_boxes.boxes().size() == boxesBefore) {
        const QString panel = currentPanel();
        // Each change of panel is recorded once, however many rounds the panel stays. One that
        // comes and goes between two looks is not seen.
        if (panel != shown) {
            shown = panel;
            saveScreenshot(panel);
            m_report.append(QStringLiteral("Then the panel '%1'.").arg(panel));
        }
        if (panel == validationFailed && !skipped) {
            skipped = click(QStringLiteral("skip_button"));
            m_validationSkipped = skipped;
            m_report.append(QStringLiteral("The validation failed: skipped it."));
            continue;
        }
        // A failed validation is not an end, since the wizard is expected to move on after the
        // skip.
        if (ends.contains(panel) && panel != validationFailed)
            break;
        // Runs the event loop, which gives the wizard the chance to change panels before the next
        // look.
        QTest::qWait(100);
    }
    for (const MessageBoxAnswerer::Box &box : m_boxes.boxes().mid(boxesBefore))
        m_report.append(QStringLiteral("Message box \"%1\": %2").arg(box.title, box.text));
    // Judged by the panel now on show and not by how the loop ended, so a connected page counts
    // even if a message box or the time limit stopped the loop.
    if (currentPanel() != connected) {
        m_report.append(QStringLiteral("The connected page did not show."));
        return false;
    }
    m_report.append(QStringLiteral("Page 8: connected."));
    return true;
}
