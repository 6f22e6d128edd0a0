#pragma once

// The main window's designer form (MainWindow.ui, compiled by uic in the wizard
// library). Code outside wizard/ includes this header instead of the generated
// one, so that its own target's uic step does not go looking for the form.
#include "ui_MainWindow.h"
