#pragma once

#include <QString>

// The outcome of one figure: our side beside its yardstick, measured in the
// same run, and whether the goal holds.
struct Figure
{
    QString name;
    bool measured = false; // false: could not be measured here (why is in `note`)
    double timeRatio = 0;
    double memoryRatio = 0; // 0 when the figure compares no memory
    QString ours;
    QString yardstick;
    bool met = false;
    QString note;

    // One line: the ratios, both sides' absolute figures and the verdict.
    QString line() const;
};

// "goal met" or "goal NOT met", as every verdict is printed.
const char *goalVerdict(bool met);
