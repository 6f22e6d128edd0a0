#pragma once

#include "bench/Figure.h"

#include <QString>

// Figure 3: the settings worker's whole check-and-write of the wired PEAP
// fixture profile against a real NetworkManager, beside "nmcli connection
// add" and "delete" of the same connection; the root CA's openssl conversion
// is timed apart and left out. The D-Bus round trips per setting are counted
// from the NetworkManager double's call log.
namespace ConnectionWriteFigure {

// The parent side: runs the two halves in their harnesses and combines them.
Figure measure(const QString &benchProgram);

// Inside with-real-nm: prints "worker S", "openssl S" and "nmcli S" lines.
int timingChild();
// Inside with-nm-double: prints "calls N", "bus N" and "settings N" lines.
int callCountChild();

} // namespace ConnectionWriteFigure
