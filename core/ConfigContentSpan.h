#pragma once

#include <QString>
#include <QStringList>

class QXmlStreamReader;

// Where the XML reader found the "content" element of a configuration file, so
// that the checksum covers exactly the text the reader took as the content:
// never a signed copy hidden in a comment, a processing instruction or a CDATA
// section, whatever blanks or attributes the real tags carry.
//
// It is fed every token of the reader's pass. Places are the reader's character
// offsets in the decoded file (UTF-16 units, a byte-order mark not counted).
class ConfigContentSpan
{
public:
    // Called after each readNext() of the pass.
    void observe(const QXmlStreamReader &reader);

    // Exactly one "content" element, closed, and none of its attributes
    // filled in from a default the document type declares: only then does
    // its meaning rest on its own text.
    bool isSingle() const { return m_elements == 1 && m_closed && !m_defaultedAttribute; }
    // Just after its start tag, and just after its end tag (the same place
    // for an empty-element tag).
    qint64 afterStartTag() const { return m_afterStartTag; }
    qint64 afterEndTag() const { return m_afterEndTag; }
    // The general entities the document type declares: a reference to one
    // inside the content reads text from outside it.
    const QStringList &declaredEntities() const { return m_declaredEntities; }
    // The encoding the XML declaration names; empty without one.
    const QString &declaredEncoding() const { return m_declaredEncoding; }

private:
    void startElement(const QXmlStreamReader &reader);
    void endElement(const QXmlStreamReader &reader);
    void documentType(const QXmlStreamReader &reader);

    int m_elements = 0;
    bool m_inside = false;
    bool m_closed = false;
    bool m_hasDocumentType = false;
    bool m_defaultedAttribute = false;
    qint64 m_afterStartTag = -1;
    qint64 m_afterEndTag = -1;
    QStringList m_declaredEntities;
    QString m_declaredEncoding;
};
