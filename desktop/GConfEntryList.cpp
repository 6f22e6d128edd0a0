/*
 * Scans the entries in file order and hands back a copy.
 */
#include "desktop/GConfEntryList.h"

std::optional<GConfEntry> GConfEntryList::findEntry(const QString &key) const
{
    for (const GConfEntry &entry : m_entries)
        if (entry.getKey() == key)
            return entry;
    return std::nullopt;
}
