#pragma once

#include "desktop/GConfEntry.h"

#include <QList>
#include <QString>

#include <optional>

// The entries of one GConf dump in file order, with the directory the dump was
// made of. Entries with the same key all stay.
class GConfEntryList
{
public:
    QString getBase() const { return m_base; }
    void setBase(const QString &base) { m_base = base; }

    void addEntry(const GConfEntry &entry) { m_entries.append(entry); }
    QList<GConfEntry> getEntries() const { return m_entries; }

    // The first entry whose key is exactly the text (case-sensitive).
    std::optional<GConfEntry> findEntry(const QString &key) const;

private:
    QString m_base = QStringLiteral("");
    QList<GConfEntry> m_entries;
};
