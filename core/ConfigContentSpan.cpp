/*
 * Gathers, token by token, where the content element's tags end and what in the document type
 * could alter its meaning. The reader's offset stands just past the current token, so it must be
 * taken before the next one is read. A document type comes before the elements, so its flag is set
 * in time for them.
 */
#include "core/ConfigContentSpan.h"

#include <QXmlStreamReader>

namespace {

// Matched by local name, as the configuration reader matches it.
bool isContent(const QXmlStreamReader &reader)
{
    return reader.name() == QLatin1StringView("content");
}

} // namespace

void ConfigContentSpan::observe(const QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement:
        startElement(reader);
        break;
    case QXmlStreamReader::EndElement:
        endElement(reader);
        break;
    case QXmlStreamReader::StartDocument:
        m_declaredEncoding = reader.documentEncoding().toString();
        break;
    case QXmlStreamReader::DTD:
        documentType(reader);
        break;
    default:
        break;
    }
}

void ConfigContentSpan::startElement(const QXmlStreamReader &reader)
{
    if (isContent(reader)) {
        // Counting goes on after the first element, so a second one, even nested, makes isSingle()
        // false while the first place is kept.
        if (++m_elements == 1) {
            m_inside = true;
            m_afterStartTag = reader.characterOffset();
        }
    }
    // Default attributes come only from a document type declaration.
    if (m_inside && m_hasDocumentType) {
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            m_defaultedAttribute = m_defaultedAttribute || attribute.isDefault();
    }
}

void ConfigContentSpan::endElement(const QXmlStreamReader &reader)
{
    if (m_inside && isContent(reader)) {
        m_inside = false;
        m_closed = true;
        m_afterEndTag = reader.characterOffset();
    }
}

void ConfigContentSpan::documentType(const QXmlStreamReader &reader)
{
    m_hasDocumentType = true;
    for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
        m_declaredEntities.append(entity.name().toString());
}
