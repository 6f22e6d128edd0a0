#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

class ConfigSecrets;
class QXmlStreamWriter;

// A copy of a configuration file for a person to read, with its secrets
// (see ConfigSecrets) left out.
//
// The copy is written from what the XML reader reads, not patched into the
// file's text: every spelling the reader accepts (references, entities, CDATA,
// any encoding) reaches the copy as the reader read it, and nothing the reader
// skipped reaches it at all. The content of each element that holds a secret,
// and each element text, attribute value, comment, processing instruction and
// document type literal that holds one, is replaced whole by the label, so no
// head or tail of a secret is left beside it. The internal subset of the
// document type is left out: its entities come out expanded where they are
// used. The copy is UTF-8 whatever the file's encoding.
class MaskedConfigCopy
{
public:
    // Empty when the reader cannot read the file to its end, since its
    // secrets could then not all be found.
    static QByteArray write(const QByteArray &file, const QString &label);

private:
    // A token read since the last start tag.
    struct Pending
    {
        QXmlStreamReader::TokenType token;
        QString text; // the characters, the comment, the instruction's data or the reference's name
        QString target; // of an instruction
        bool cdata;
        bool ownLine; // outside the document element
    };

    MaskedConfigCopy(const ConfigSecrets &secrets, const QString &label, QXmlStreamWriter &writer);

    void copy(QXmlStreamReader &reader);
    void startDocument(const QXmlStreamReader &reader);
    void startElement(const QXmlStreamReader &reader);
    void skipSecretContent(QXmlStreamReader &reader);
    void documentType(const QXmlStreamReader &reader);
    void flush();
    void newLineOutside(bool outside);
    QString masked(const QString &value) const;

    const ConfigSecrets &m_secrets;
    const QString m_label;
    QXmlStreamWriter &m_writer;
    qsizetype m_ordinal = -1; // of the last start tag read
    int m_depth = 0;
    // The configuration reader takes an element's text as all the text since
    // the last start tag, across comments, processing instructions and end
    // tags: what lies between two start tags is held and written as one.
    QList<Pending> m_pending;
};
