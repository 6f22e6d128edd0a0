#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QXmlStreamReader;

// Where a configuration file's text holds its secrets, as the XML reader reads
// it: the value of every setting whose id names a secret and of every preset
// password, however it is written there (escaped, in CDATA, through
// entities), the entity declarations those values are read through, however
// the declaration spells them, and every other place that stands as a value
// (element text, attribute value, entity value, comment) and reads as one of
// the secrets. A secret is matched against whole values only, so a short one
// does not take every copy of its letters elsewhere in the file.
//
// Places are the reader's character offsets in the text; where the reader
// gives none (an attribute's or an entity's literal), they are taken from the
// text of the one tag or declaration the reader reported, and checked against
// what the reader read there.
class ConfigSecretPlaces
{
public:
    struct Span
    {
        qsizetype start;
        qsizetype end;
    };

    // False when the text cannot be read to its end or a place cannot be
    // told: its secrets could then not all be found.
    bool read(const QString &text);
    const QList<Span> &places() const { return m_masked; }

private:
    struct Value
    {
        Span span;
        QString text;
    };
    struct EntityLiteral
    {
        QString name;
        Value value;
    };

    bool observe(const QXmlStreamReader &reader, qsizetype before, qsizetype after);
    bool documentType(const QXmlStreamReader &reader, qsizetype after);
    bool startTag(const QXmlStreamReader &reader, qsizetype after);
    bool characters(const QXmlStreamReader &reader, qsizetype before, qsizetype after);
    void endElement(qsizetype after);
    void closeTextRun();
    void maskMatchingValues();

    QString m_text;
    QList<Value> m_values;        // every place that stands as a value
    QList<EntityLiteral> m_entities; // every entity value literal of the document type
    QHash<QString, QString> m_declared;
    QList<bool> m_holdsSecret; // per open element: a setting whose additional value is a secret
    std::optional<Value> m_run; // the text run being read
    qsizetype m_secretStart = -1;
    qsizetype m_secretDepth = -1;
    QString m_secret;
    QStringList m_secrets;
    QStringList m_references;
    QList<Span> m_masked;
};
