#pragma once

class QString;

namespace Ui {
class MainWindow;
}

// The step tabs on the window's left, top to bottom; each page has one.
enum class StepTab { Welcome, Configure, Authenticate, ValidateConnectivity, Connected };

// The step tabs, painted one way by both who paint them:
// the main window for each page it shows, in the colour scheme's styles, and
// the authentication page while it validates, in fixed styles of its own.
namespace StepTabs {

// Every tab's frame in the given style.
void resetStyles(Ui::MainWindow *ui, const QString &inactiveStyle);

// The current tab's frame in the given style; the tabs above it carry a check,
// the current one an arrow, those below nothing. The other frames keep the
// style they have, so resetStyles comes first.
void makeCurrent(Ui::MainWindow *ui, StepTab current, const QString &activeStyle);

} // namespace StepTabs
