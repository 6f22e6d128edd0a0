#pragma once

#include "bench/Figure.h"

#include <QString>

// Figure 2: start-up, from process start to page 0 on show, beside the main
// window's form alone shown and closed; a bare Qt window of the same size is
// shown for the record (bench_startup measures all three; it runs inside the
// NetworkManager double, which the wizard asks for devices).
namespace StartupFigure {

// bench_startup is looked for beside the bench program.
Figure measure(const QString &benchDirectory);

} // namespace StartupFigure
