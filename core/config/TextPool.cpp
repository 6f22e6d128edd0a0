/*
 * Finds repeated short texts with one hash and one comparison.
 */
#include "core/config/TextPool.h"

#include <QHashFunctions>

TextPool::TextPool() : m_places(Places) {}

QString TextPool::text(QStringView text)
{
    if (text.isEmpty() || text.size() > LongestShared)
        return text.toString();
    // The mask works as modulo: hash 4097 gives place 1.
    QString &place = m_places[qHash(text) & (Places - 1)];
    if (place != text)
        place = text.toString();
    return place;
}
