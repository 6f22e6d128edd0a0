#include "server/ConfigSecrets.h"

#include "core/config/SettingIds.h"

#include <QHash>
#include <QList>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Whether the element is a setting whose additional value is a secret; its
// id is found as the configuration reader finds it, a default the document
// type declares included.
bool isSecretSetting(const QXmlStreamReader &reader)
{
    if (reader.name() != "setting"_L1)
        return false;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        if (attribute.qualifiedName() == "id"_L1) {
            const std::optional<int> id = SettingId::fromText(attribute.value());
            return id && SettingId::holdsSecret(*id);
        }
    }
    return false;
}

bool isCodePoint(uint code)
{
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// What a character reference or one of the five predefined entities (given
// by its name, between "&" and ";") reads as; nothing for anything else.
std::optional<QString> readReference(QStringView name)
{
    static const QHash<QString, QString> predefined{{u"amp"_s, u"&"_s},
                                                    {u"lt"_s, u"<"_s},
                                                    {u"gt"_s, u">"_s},
                                                    {u"quot"_s, u"\""_s},
                                                    {u"apos"_s, u"'"_s}};
    bool ok = false;
    const uint code = name.startsWith("#x"_L1) ? name.mid(2).toUInt(&ok, 16)
                      : name.startsWith(u'#') ? name.mid(1).toUInt(&ok, 10)
                                              : 0;
    if (ok && isCodePoint(code)) {
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    const auto entity = predefined.constFind(name.toString());
    return entity == predefined.cend() ? std::nullopt : std::optional<QString>(*entity);
}

// The text with its character references and predefined entities read as an
// XML reader reads them in element text.
QString readReferences(QStringView raw)
{
    QString result;
    result.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype end = raw.at(i) == u'&' ? raw.indexOf(u';', i) : -1;
        const std::optional<QString> read = end < 0 ? std::nullopt : readReference(raw.mid(i + 1, end - i - 1));
        if (read) {
            result += *read;
            i = end;
        } else {
            result += raw.at(i);
        }
    }
    return result;
}

// What the reader keeps per open element.
struct OpenElement
{
    bool inSecretSetting; // it, or an element around it, is a setting whose additional value is a secret
    bool secret; // its content is a secret
    qsizetype textStart; // where its text begins in the text of the outermost secret
};

} // namespace

bool ConfigSecrets::read(const QByteArray &file)
{
    QXmlStreamReader reader(file);
    QList<OpenElement> open;
    qsizetype ordinal = -1;
    qsizetype secretsOpen = 0;
    QString secretText; // the text of the outermost open secret element
    QString sinceStartTag;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++ordinal;
            const bool enclosed = !open.isEmpty() && open.last().inSecretSetting;
            const bool secret = reader.name() == "default_password"_L1
                                || (enclosed && reader.name() == "additional_value"_L1);
            if (secret && secretsOpen == 0)
                m_secretElements.insert(ordinal);
            secretsOpen += secret ? 1 : 0;
            open.append({enclosed || isSecretSetting(reader), secret, secretText.size()});
            sinceStartTag.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            if (secretsOpen > 0) {
                secretText += reader.text();
                sinceStartTag += reader.text();
            }
            break;
        case QXmlStreamReader::EndElement: {
            if (open.isEmpty())
                break;
            const OpenElement element = open.takeLast();
            if (element.secret) {
                add(sinceStartTag);
                add(secretText.mid(element.textStart));
                if (--secretsOpen == 0)
                    secretText.clear();
            }
            break;
        }
        default:
            break;
        }
    }
    return !reader.hasError();
}

// A secret is also looked for as its references read, should the file spell
// one there that the copy would show read.
void ConfigSecrets::add(const QString &secret)
{
    for (const QString &spelling : {secret.trimmed(), readReferences(secret).trimmed()}) {
        const bool known = std::any_of(m_secrets.cbegin(), m_secrets.cend(),
                                       [&](const Secret &other) { return other.text == spelling; });
        if (!spelling.isEmpty() && !known)
            m_secrets.append({spelling, spelling.toUcs4().size() < 4});
    }
}

bool ConfigSecrets::heldIn(QStringView value) const
{
    const auto holds = [this](QStringView form) {
        return std::any_of(m_secrets.cbegin(), m_secrets.cend(), [form](const Secret &secret) {
            return secret.isShort ? form.trimmed() == secret.text : form.contains(secret.text);
        });
    };
    return holds(value) || (value.contains(u'&') && holds(readReferences(value)));
}
