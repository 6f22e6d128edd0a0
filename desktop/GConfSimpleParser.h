#pragma once

#include "desktop/GConfEntry.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

class GConfEntryList;
class GConfReader;
class Logger;
class QIODevice;

// The element rules of a GConf dump, fed by an XML stream reader. It knows
// exactly the nesting a dump has: the root "gconfentryfile", one "entrylist"
// with its "base", "entry" elements with "key", "schema_key" and a "value"
// holding a "string", "int" or "bool". Three flags say how deep it is; an
// element outside the rules is logged and otherwise ignored.
//
// A list value yields the text of its last element: the end of the first inner
// "value" leaves value mode, and each later inner "value" enters it again from
// the entry level. The proxy setting reads plain values only.
class GConfSimpleParser
{
public:
    GConfSimpleParser(GConfReader *reader, Logger *logger);

    // Reads the whole input; false after a fatal error of the XML reader (logged).
    bool parse(QIODevice *input);

    bool startElement(QStringView name, const QXmlStreamAttributes &attributes);
    bool endElement(QStringView name);
    bool characters(QStringView text);
    // Turns the XML reader's error into the "Exception : ..." text and logs it.
    void fatalError(const QString &message, qint64 line, qint64 column);
    QString errorString() const { return m_errorText; }

private:
    Logger *m_logger;
    GConfEntryList *m_entries;
    GConfEntry m_current;
    QString m_text;
    QString m_errorText;
    bool m_inEntryList = false;
    bool m_inEntry = false;
    bool m_inValue = false;
};
