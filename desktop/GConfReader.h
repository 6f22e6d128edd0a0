#pragma once

#include "desktop/GConfEntryList.h"

#include <QString>

class Logger;
class QIODevice;

// Reads a `gconftool-2 --dump` document into a flat list of entries. One reader
// per comparison: parse once, then look the entries up. A document that breaks
// off keeps the entries completed before the break, and callers use those.
class GConfReader
{
public:
    explicit GConfReader(Logger *logger);

    // True when the whole document was read; a failure is logged.
    bool parse(const QString &fileName);
    bool parse(QIODevice *input);

    const GConfEntryList &getEntryList() const { return m_entryList; }
    // The list GConfSimpleParser fills.
    GConfEntryList &entryList() { return m_entryList; }

private:
    bool failed();

    Logger *m_logger;
    GConfEntryList m_entryList;
};
