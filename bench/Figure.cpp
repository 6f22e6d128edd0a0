/*
 * Turns a figure's fields into one printable line; an unmeasured figure gives just its name and
 * note, and a memory ratio of zero drops the memory part.
 */
#include "bench/Figure.h"

QString Figure::line() const
{
    if (!measured)
        return QStringLiteral("%1: not measured (%2)").arg(name, note);
    QString text = QStringLiteral("%1: time %2x").arg(name).arg(timeRatio, 0, 'f', 2);
    if (memoryRatio > 0)
        text += QStringLiteral(", memory %1x").arg(memoryRatio, 0, 'f', 2);
    text += QStringLiteral(" | ours %1 | %2 | %3").arg(ours, yardstick, QLatin1String(goalVerdict(met)));
    if (!note.isEmpty())
        text += QStringLiteral(" (%1)").arg(note);
    return text;
}

const char *goalVerdict(bool met)
{
    return met ? "goal met" : "goal NOT met";
}
