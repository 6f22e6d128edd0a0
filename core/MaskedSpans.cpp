/*
 * Sorts the spans by start and walks them once, joining those that meet into one stretch and
 * copying the plain text between stretches unchanged.
 */
#include "core/MaskedSpans.h"

#include <algorithm>

QString replaceMaskedSpans(const QString &text, QList<MaskedSpan> spans)
{
    std::stable_sort(spans.begin(), spans.end(),
                     [](const MaskedSpan &a, const MaskedSpan &b) { return a.start < b.start; });
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < spans.size();) {
        const qsizetype start = spans.at(i).start;
        qsizetype end = spans.at(i).end;
        const MaskedSpan *longest = &spans.at(i);
        // Spans 2-5 and 5-9 join because 5 <= 5; the maximum keeps a nested span from shortening
        // the stretch.
        for (++i; i < spans.size() && spans.at(i).start <= end; ++i) {
            end = std::max(end, spans.at(i).end);
            if (spans.at(i).end - spans.at(i).start > longest->end - longest->start)
                longest = &spans.at(i);
        }
        result += QStringView(text).mid(copied, start - copied);
        result += longest->label;
        copied = end;
    }
    result += QStringView(text).mid(copied);
    return result;
}
