#include "server/MaskedConfigCopy.h"

#include "server/ConfigSecrets.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A literal of the document type: in the quotes it does not hold (it cannot
// hold both).
QString quoted(const QString &literal)
{
    const QChar quote = literal.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return quote + literal + quote;
}

} // namespace

QByteArray MaskedConfigCopy::write(const QByteArray &file, const QString &label)
{
    ConfigSecrets secrets;
    if (!secrets.read(file))
        return QByteArray();
    QByteArray result;
    QXmlStreamWriter writer(&result);
    QXmlStreamReader reader(file);
    MaskedConfigCopy(secrets, label, writer).copy(reader);
    return reader.hasError() || writer.hasError() ? QByteArray() : result;
}

MaskedConfigCopy::MaskedConfigCopy(const ConfigSecrets &secrets, const QString &label, QXmlStreamWriter &writer)
    : m_secrets(secrets), m_label(label), m_writer(writer)
{
}

// The reader passes over the blanks between the markup outside the document
// element; each piece of it gets a line of its own instead.
void MaskedConfigCopy::copy(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            startDocument(reader);
            break;
        case QXmlStreamReader::DTD:
            flush();
            documentType(reader);
            newLineOutside(m_depth == 0);
            break;
        case QXmlStreamReader::StartElement:
            flush();
            startElement(reader);
            if (m_secrets.isSecretElement(m_ordinal))
                skipSecretContent(reader);
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            m_pending.append({token, QString(), QString(), false, m_depth == 0});
            break;
        case QXmlStreamReader::Characters:
            m_pending.append({token, reader.text().toString(), QString(), reader.isCDATA(), false});
            break;
        case QXmlStreamReader::Comment:
            m_pending.append({token, reader.text().toString(), QString(), false, m_depth == 0});
            break;
        case QXmlStreamReader::ProcessingInstruction:
            m_pending.append({token, reader.processingInstructionData().toString(),
                              reader.processingInstructionTarget().toString(), false, m_depth == 0});
            break;
        case QXmlStreamReader::EntityReference:
            // One the reader could not resolve; it reads nothing in its place.
            m_pending.append({token, reader.name().toString(), QString(), false, false});
            break;
        default:
            break;
        }
    }
    flush();
}

void MaskedConfigCopy::startDocument(const QXmlStreamReader &reader)
{
    const QString version = reader.documentVersion().toString();
    if (version.isEmpty())
        return;
    if (reader.isStandaloneDocument())
        m_writer.writeStartDocument(version, true);
    else
        m_writer.writeStartDocument(version);
    newLineOutside(true);
}

// Namespace declarations are not among the reader's attributes; attributes a
// default of the document type filled in are not in the file.
void MaskedConfigCopy::startElement(const QXmlStreamReader &reader)
{
    ++m_ordinal;
    ++m_depth;
    m_writer.writeStartElement(reader.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
        const QString name = declaration.prefix().isEmpty()
            ? QStringLiteral("xmlns")
            : QStringLiteral("xmlns:") + declaration.prefix().toString();
        m_writer.writeAttribute(name, masked(declaration.namespaceUri().toString()));
    }
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        if (!attribute.isDefault())
            m_writer.writeAttribute(attribute.qualifiedName().toString(), masked(attribute.value().toString()));
    }
}

// Everything inside, markup included, goes: one label stands for it, and the
// elements in it are still counted.
void MaskedConfigCopy::skipSecretContent(QXmlStreamReader &reader)
{
    bool content = false;
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++m_ordinal;
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
        content = content || depth > 0;
    }
    if (content)
        m_writer.writeCharacters(m_label);
    m_writer.writeEndElement();
    newLineOutside(--m_depth == 0);
}

// The name and the external identifiers; the internal subset is left out.
void MaskedConfigCopy::documentType(const QXmlStreamReader &reader)
{
    QString declaration = QStringLiteral("<!DOCTYPE ") + reader.dtdName().toString();
    const QString publicId = reader.dtdPublicId().toString();
    const QString systemId = reader.dtdSystemId().toString();
    if (!publicId.isEmpty())
        declaration += QStringLiteral(" PUBLIC ") + quoted(masked(publicId)) + QLatin1Char(' ')
            + quoted(masked(systemId));
    else if (!systemId.isEmpty())
        declaration += QStringLiteral(" SYSTEM ") + quoted(masked(systemId));
    m_writer.writeDTD(declaration + QLatin1Char('>'));
}

// When the text held holds a secret, each of its pieces that is not blank is
// replaced, and pieces next to each other by one label: the secret may be
// spread over them. Comments and instructions are values of their own.
void MaskedConfigCopy::flush()
{
    QString text;
    for (const Pending &pending : std::as_const(m_pending)) {
        if (pending.token == QXmlStreamReader::Characters)
            text += pending.text;
    }
    const bool holdsSecret = !text.isEmpty() && m_secrets.heldIn(text);
    bool labelled = false;
    for (const Pending &pending : std::as_const(m_pending)) {
        const bool characters = pending.token == QXmlStreamReader::Characters;
        if (characters && holdsSecret && !pending.text.trimmed().isEmpty()) {
            if (!labelled)
                m_writer.writeCharacters(m_label);
            labelled = true;
        } else if (characters && pending.cdata) {
            m_writer.writeCDATA(pending.text);
        } else if (characters) {
            m_writer.writeCharacters(pending.text);
        } else if (pending.token == QXmlStreamReader::Comment) {
            m_writer.writeComment(masked(pending.text));
        } else if (pending.token == QXmlStreamReader::ProcessingInstruction) {
            m_writer.writeProcessingInstruction(pending.target, masked(pending.text));
        } else if (pending.token == QXmlStreamReader::EntityReference) {
            m_writer.writeEntityReference(pending.text);
        } else {
            m_writer.writeEndElement();
        }
        labelled = labelled && characters;
        newLineOutside(pending.ownLine);
    }
    m_pending.clear();
}

void MaskedConfigCopy::newLineOutside(bool outside)
{
    if (outside)
        m_writer.writeCharacters(QStringLiteral("\n"));
}

QString MaskedConfigCopy::masked(const QString &value) const
{
    return m_secrets.heldIn(value) ? m_label : value;
}
