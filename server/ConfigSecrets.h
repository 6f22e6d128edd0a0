#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

// The secrets a configuration file holds, as the XML reader reads them, and
// the rule that tells whether a value of the file holds one.
//
// The secrets are the content of every preset password (default_password)
// and of every additional_value, at any depth, inside a setting whose id
// holds a secret (see SettingId::holdsSecret), read however the file spells
// them: escaped, in CDATA, through entities or character references, the id
// given by a default of the document type. The configuration reader takes a
// value as the text since the element's last start tag; the element's whole
// text is a secret as well, so a copy of either is found.
class ConfigSecrets
{
public:
    // False when the reader cannot read the file to its end: its secrets
    // could then not all be found.
    bool read(const QByteArray &file);

    // Whether the element that is the ordinal-th start tag of the file
    // (counting from 0, in the order the reader reads them) holds a secret as
    // its content. An element inside one is not counted as one.
    bool isSecretElement(qsizetype ordinal) const { return m_secretElements.contains(ordinal); }

    // Whether the value holds a secret, as read or with its character
    // references and predefined entities read (a comment or a literal is
    // not read that way by the XML reader, but by whoever reads the copy).
    // A secret shorter than four characters is held only by a value that
    // equals it, so a one-letter password does not take every copy of the
    // letter elsewhere in the file.
    bool heldIn(QStringView value) const;

private:
    struct Secret
    {
        QString text;
        bool isShort; // fewer than four characters
    };

    void add(const QString &secret);

    QList<Secret> m_secrets;
    QSet<qsizetype> m_secretElements;
};
