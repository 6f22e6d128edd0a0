/*
 * Pulls XML tokens one by one and turns them into entries of the reader's list. Both tag handlers
 * test the flags from the innermost level outwards, and text gathers in one buffer that the end
 * tags take over. An entry joins the list at its own end tag, so a dump that breaks off leaves out
 * the unfinished one.
 */
#include "desktop/GConfSimpleParser.h"

#include "core/Logger.h"
#include "desktop/GConfReader.h"

#include <QDebug>
#include <QXmlStreamReader>

GConfSimpleParser::GConfSimpleParser(GConfReader *reader, Logger *logger)
    : m_logger(logger), m_entries(&reader->entryList())
{
}

// The reader resolves no external entity and loads no DTD: only the bytes
// given are read.
bool GConfSimpleParser::parse(QIODevice *input)
{
    QXmlStreamReader reader(input);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader.name(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader.name());
            break;
        case QXmlStreamReader::Characters:
            characters(reader.text());
            break;
        default:
            break;
        }
    }
    // An XML error ends the loop just as the end of the document does, so the two are told apart
    // here.
    if (reader.hasError()) {
        fatalError(reader.errorString(), reader.lineNumber(), reader.columnNumber());
        return false;
    }
    return true;
}

// Whitespace between elements is collected too, but the text starts afresh at
// every start tag, so only what sits inside the innermost element is used.
bool GConfSimpleParser::characters(QStringView text)
{
    m_text.append(text);
    return true;
}

bool GConfSimpleParser::startElement(QStringView name, const QXmlStreamAttributes &attributes)
{
    m_text.clear();
    // Tags inside a value are passed over; their end tags decide what is stored.
    if (m_inValue)
        return true;
    if (m_inEntry) {
        if (name == QLatin1String("value"))
            m_inValue = true;
        return true;
    }
    if (m_inEntryList) {
        if (name == QLatin1String("entry")) {
            m_inEntry = true;
            // A fresh entry keeps a missing key or value from being inherited from the entry
            // before.
            m_current = GConfEntry();
        }
        return true;
    }
    if (name == QLatin1String("entrylist")) {
        m_inEntryList = true;
        if (attributes.hasAttribute(QStringLiteral("base")))
            m_entries->setBase(attributes.value(QStringLiteral("base")).toString());
    } else if (name != QLatin1String("gconfentryfile")) {
        m_logger->log(QStringLiteral("Unknown tag <") + name.toString() + QStringLiteral(">"));
    }
    return true;
}

bool GConfSimpleParser::endElement(QStringView name)
{
    // For an int of 8080 the buffer holds "8080" at the int's end tag and becomes the value. An
    // empty list has its end tag seen here too: it is logged as an unknown type and the value
    // stays empty.
    if (m_inValue) {
        if (name == QLatin1String("value"))
            m_inValue = false;
        else if (name == QLatin1String("string") || name == QLatin1String("int") || name == QLatin1String("bool"))
            m_current.setValue(m_text);
        else
            m_logger->log(QStringLiteral("Unknown value type <") + name.toString() + QStringLiteral(">"));
        return true;
    }
    if (m_inEntry) {
        if (name == QLatin1String("entry")) {
            m_inEntry = false;
            m_entries->addEntry(m_current);
        } else if (name == QLatin1String("key")) {
            m_current.setKey(m_text);
        } else if (name == QLatin1String("schema_key")) {
            m_current.setSchemaKey(m_text);
        }
        return true;
    }
    if (m_inEntryList) {
        if (name == QLatin1String("entrylist"))
            m_inEntryList = false;
        return true;
    }
    if (name != QLatin1String("gconfentryfile"))
        m_logger->log(QStringLiteral("Unknown closing tag </") + name.toString() + QStringLiteral(">"));
    return true;
}

void GConfSimpleParser::fatalError(const QString &message, qint64 line, qint64 column)
{
    // The three texts are filled in together, so a percent sign and digit inside the message are
    // not taken for a placeholder.
    m_errorText = QStringLiteral("Exception : \"%1\", at line %2, column %3.")
                      .arg(message, QString::number(line), QString::number(column));
    m_logger->log(m_errorText);
    qDebug().noquote() << m_errorText;
}
