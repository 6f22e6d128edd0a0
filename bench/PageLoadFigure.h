#pragma once

#include "bench/Figure.h"

#include <QString>

// Figure 4: page 0 on a real-size configuration. The loading thread's whole
// work as the wizard runs it, the machine description (`lshw -C network`
// among its commands) included, on the wired PEAP fixture in the
// NetworkManager double, beside `lshw -C network` alone: the one command the
// load must run sets its floor.
namespace PageLoadFigure {

// The parent side, inside the NetworkManager double: prints the detail lines
// and returns the figure.
Figure measure(const QString &benchProgram);

// The child side, run from a copy of the bench program placed beside the
// fixture: one load, timed from the thread's start to its end, then
// "milliseconds error checksum page" on standard output.
int loadChild();

} // namespace PageLoadFigure
