#pragma once

#include <QList>
#include <QString>

// A stretch of a text [start, end) that holds a secret, and the label shown
// in its place.
struct MaskedSpan
{
    qsizetype start;
    qsizetype end;
    QString label;
};

// The text with each stretch covered by one or more spans (overlapping or
// touching) replaced by one label, that of the longest span in it. Replacing
// the secrets one after the other would let a shorter secret that a longer one
// contains, or that overlaps it, take its part first and leave the rest of the
// longer one behind; one stretch per place leaves no part of either, and a
// label is never searched again.
QString replaceMaskedSpans(const QString &text, QList<MaskedSpan> spans);
