#pragma once

#include "bench/Figure.h"

#include <QString>

// Figure 2: start-up, from process start to page 0 on show, beside a bare Qt
// window of the same size shown and closed (bench_startup measures both; it
// runs inside the NetworkManager double, which the wizard asks for devices).
namespace StartupFigure {

// bench_startup is looked for beside the bench program.
Figure measure(const QString &benchDirectory);

} // namespace StartupFigure
