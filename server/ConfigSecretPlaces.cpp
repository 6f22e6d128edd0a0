#include "server/ConfigSecretPlaces.h"

#include "networkmanager/settings/SettingFactory.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// The span without the blanks at its ends: a value that reads as a secret is
// masked with the layout around it kept.
ConfigSecretPlaces::Span trimmed(const QString &text, ConfigSecretPlaces::Span span)
{
    while (span.start < span.end && isXmlSpace(text.at(span.start)))
        ++span.start;
    while (span.end > span.start && isXmlSpace(text.at(span.end - 1)))
        --span.end;
    return span;
}

// The text with its character references, and with predefinedToo the five
// predefined entities, read as the reader reads them.
QString expandReferences(QStringView raw, bool predefinedToo)
{
    static const QHash<QString, QString> predefined{{QStringLiteral("amp"), QStringLiteral("&")},
                                                    {QStringLiteral("lt"), QStringLiteral("<")},
                                                    {QStringLiteral("gt"), QStringLiteral(">")},
                                                    {QStringLiteral("quot"), QStringLiteral("\"")},
                                                    {QStringLiteral("apos"), QStringLiteral("'")}};
    QString result;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype end = raw.at(i) == QLatin1Char('&') ? raw.indexOf(QLatin1Char(';'), i) : -1;
        if (end < 0) {
            result += raw.at(i);
            continue;
        }
        const QString name = raw.mid(i + 1, end - i - 1).toString();
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16)
                          : name.startsWith(QLatin1Char('#')) ? name.mid(1).toUInt(&ok, 10)
                                                              : 0;
        if (ok) {
            result += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else if (predefinedToo && predefined.contains(name)) {
            result += predefined.value(name);
        } else {
            result += raw.mid(i, end - i + 1);
        }
        i = end;
    }
    return result;
}

// Where the document type declaration starts: after the prolog's blanks,
// comments and processing instructions (the XML declaration among them),
// stepped over as wholes; -1 when something else comes first.
qsizetype documentTypeStart(const QString &text)
{
    qsizetype at = 0;
    for (;;) {
        while (at < text.size() && isXmlSpace(text.at(at)))
            ++at;
        const QStringView rest = QStringView(text).mid(at);
        const QLatin1String close = rest.startsWith(QLatin1String("<?"))     ? QLatin1String("?>")
                                    : rest.startsWith(QLatin1String("<!--")) ? QLatin1String("-->")
                                                                             : QLatin1String();
        if (close.isEmpty())
            return rest.startsWith(QLatin1String("<!DOCTYPE")) ? at : -1;
        const qsizetype end = text.indexOf(close, at + 2);
        if (end < 0)
            return -1;
        at = end + close.size();
    }
}

// The general entities that a piece of the file's text refers to (&name;):
// character references and the five predefined entities aside.
QStringList entityReferences(QStringView raw)
{
    static const QRegularExpression reference(QStringLiteral("&([^#;&\\s][^;&\\s]*);"));
    static const QStringList predefined{QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"),
                                        QStringLiteral("quot"), QStringLiteral("apos")};
    QStringList names;
    for (auto it = reference.globalMatch(raw.toString()); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!predefined.contains(name))
            names.append(name);
    }
    return names;
}

// A walk over the markup declarations of a document type's internal subset,
// by the grammar of declarations: comments, processing instructions and
// quoted literals are stepped over as wholes, so nothing inside them is taken
// for a declaration. It yields the literal of every internal entity (its
// value) and of every attribute default.
class DeclarationWalk
{
public:
    DeclarationWalk(const QString &text, qsizetype from, qsizetype to) : m_text(text), m_at(from), m_to(to) {}

    struct Literal
    {
        QString entity; // the entity it gives the value of; empty for an attribute default
        ConfigSecretPlaces::Span span; // inside the quotes
    };

    bool walk(QList<Literal> *literals)
    {
        if (!skipTo(QLatin1Char('[')))
            return true; // no internal subset
        for (;;) {
            skipSpace();
            if (m_at >= m_to)
                return false;
            if (at(QLatin1String("]")))
                return true;
            if (!(skipPast(QLatin1String("<!--"), QLatin1String("-->")) || skipPast(QLatin1String("<?"), QLatin1String("?>"))
                  || skipPast(QLatin1String("%"), QLatin1String(";")) || declaration(literals)))
                return false;
        }
    }

private:
    bool at(QLatin1String token) const { return QStringView(m_text).mid(m_at, m_to - m_at).startsWith(token); }
    void skipSpace()
    {
        while (m_at < m_to && isXmlSpace(m_text.at(m_at)))
            ++m_at;
    }
    bool skipPast(QLatin1String open, QLatin1String close)
    {
        if (!at(open))
            return false;
        const qsizetype end = m_text.indexOf(close, m_at + open.size());
        if (end < 0 || end + close.size() > m_to)
            return false;
        m_at = end + close.size();
        return true;
    }
    // Steps to just past the character outside quoted literals; false at '>'
    // or the end.
    bool skipTo(QChar wanted)
    {
        while (m_at < m_to) {
            const QChar c = m_text.at(m_at);
            if (isQuote(c)) {
                if (!literal())
                    return false;
                continue;
            }
            ++m_at;
            if (c == wanted)
                return true;
            if (c == QLatin1Char('>'))
                return false;
        }
        return false;
    }
    bool literal()
    {
        const QChar quote = m_text.at(m_at);
        const qsizetype end = m_text.indexOf(quote, m_at + 1);
        if (end < 0 || end >= m_to)
            return false;
        m_lastLiteral = ConfigSecretPlaces::Span{m_at + 1, end};
        m_at = end + 1;
        return true;
    }
    QString name()
    {
        const qsizetype start = m_at;
        while (m_at < m_to && !isXmlSpace(m_text.at(m_at)) && !isQuote(m_text.at(m_at))
               && m_text.at(m_at) != QLatin1Char('>'))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }
    bool declaration(QList<Literal> *literals)
    {
        if (!at(QLatin1String("<!")))
            return false;
        m_at += 2;
        const QString keyword = name();
        if (keyword == QLatin1String("ENTITY")) {
            skipSpace();
            if (at(QLatin1String("%"))) {
                ++m_at;
                skipSpace();
            }
            const QString entity = name();
            skipSpace();
            if (m_at < m_to && isQuote(m_text.at(m_at))) {
                if (!literal())
                    return false;
                literals->append({entity, *m_lastLiteral});
            }
            return closeDeclaration(nullptr);
        }
        return closeDeclaration(keyword == QLatin1String("ATTLIST") ? literals : nullptr);
    }
    // Up to the declaration's '>', past every literal (an attribute default
    // in an attribute list).
    bool closeDeclaration(QList<Literal> *defaults)
    {
        while (m_at < m_to) {
            const QChar c = m_text.at(m_at);
            if (isQuote(c)) {
                if (!literal())
                    return false;
                if (defaults)
                    defaults->append({QString(), *m_lastLiteral});
                continue;
            }
            ++m_at;
            if (c == QLatin1Char('>'))
                return true;
        }
        return false;
    }

    const QString &m_text;
    qsizetype m_at;
    qsizetype m_to;
    std::optional<ConfigSecretPlaces::Span> m_lastLiteral;
};

} // namespace

bool ConfigSecretPlaces::read(const QString &text)
{
    m_text = text;
    QXmlStreamReader reader(m_text);
    qsizetype before = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        const qsizetype after = reader.characterOffset();
        if (!reader.hasError() && !observe(reader, before, after))
            return false;
        before = after;
    }
    if (reader.hasError())
        return false;
    maskMatchingValues();
    return true;
}

// The reader's offsets run one character ahead after some tokens (it has
// read the "<" of the next markup), so each place is taken from the end of
// its token, where they are exact.
bool ConfigSecretPlaces::observe(const QXmlStreamReader &reader, qsizetype before, qsizetype after)
{
    if (!reader.isCharacters())
        closeTextRun();
    if (reader.isDTD())
        return documentType(reader, after);
    if (reader.isStartElement())
        return startTag(reader, after);
    if (reader.isCharacters())
        return characters(reader, before, after);
    if (reader.isComment()) {
        const qsizetype start = m_text.lastIndexOf(QLatin1String("<!--"), after - 1);
        if (start < 0 || start + 7 > after)
            return false;
        m_values.append({{start + 4, after - 3}, reader.text().toString()});
    }
    if (reader.isEndElement())
        endElement(after);
    return true;
}

// Every entity value the reader declared is matched by one literal of the
// walk, read the same way; an entity whose value holds markup would put
// elements where the text does not show them, so such a file is not masked.
bool ConfigSecretPlaces::documentType(const QXmlStreamReader &reader, qsizetype after)
{
    const qsizetype start = documentTypeStart(m_text);
    if (start < 0 || start >= after)
        return false;
    QList<DeclarationWalk::Literal> literals;
    if (!DeclarationWalk(m_text, start + 9, after).walk(&literals))
        return false;
    QList<EntityLiteral> entities;
    for (const DeclarationWalk::Literal &literal : std::as_const(literals)) {
        const QStringView raw = QStringView(m_text).mid(literal.span.start, literal.span.end - literal.span.start);
        if (literal.entity.isEmpty())
            m_values.append({literal.span, expandReferences(raw, true)});
        else
            entities.append({literal.entity, {literal.span, expandReferences(raw, false)}});
    }
    qsizetype internal = 0;
    for (const QXmlStreamEntityDeclaration &declaration : reader.entityDeclarations()) {
        if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty())
            continue;
        if (internal >= entities.size() || entities.at(internal).name != declaration.name()
            || entities.at(internal).value.text != declaration.value() || declaration.value().contains(QLatin1Char('<')))
            return false;
        m_declared.insert(declaration.name().toString(), declaration.value().toString());
        ++internal;
    }
    if (internal != entities.size())
        return false;
    for (EntityLiteral &entity : entities) {
        m_values.append({entity.value.span, expandReferences(entity.value.text, true)});
        m_entities.append(entity);
    }
    return true;
}

// The literals of the tag the reader read, walked as the tag's grammar has
// them, are taken only when they name the attributes the reader read there,
// in the same order.
bool ConfigSecretPlaces::startTag(const QXmlStreamReader &reader, qsizetype after)
{
    const qsizetype start = m_text.lastIndexOf(QLatin1Char('<'), after - 1);
    if (start < 0)
        return false;
    QStringList names;
    QList<Span> literals;
    qsizetype at = start + 1;
    const auto skip = [&](auto stop) {
        while (at < after && !stop(m_text.at(at)))
            ++at;
    };
    skip([](QChar c) { return isXmlSpace(c) || c == QLatin1Char('>') || c == QLatin1Char('/'); });
    for (;;) {
        skip([](QChar c) { return !isXmlSpace(c); });
        if (at >= after || m_text.at(at) == QLatin1Char('>') || m_text.at(at) == QLatin1Char('/'))
            break;
        const qsizetype nameStart = at;
        skip([](QChar c) { return isXmlSpace(c) || c == QLatin1Char('='); });
        const QString name = m_text.mid(nameStart, at - nameStart);
        skip([](QChar c) { return !isXmlSpace(c); });
        if (at >= after || m_text.at(at) != QLatin1Char('='))
            return false;
        ++at;
        skip([](QChar c) { return !isXmlSpace(c); });
        if (at >= after || !isQuote(m_text.at(at)))
            return false;
        const qsizetype end = m_text.indexOf(m_text.at(at), at + 1);
        if (end < 0 || end >= after)
            return false;
        // Namespace declarations are not among the reader's attributes.
        if (name != QLatin1String("xmlns") && !name.startsWith(QLatin1String("xmlns:"))) {
            names.append(name);
            literals.append({at + 1, end});
        }
        at = end + 1;
    }
    qsizetype index = 0;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        if (attribute.isDefault())
            continue;
        if (index >= names.size() || names.at(index) != attribute.qualifiedName())
            return false;
        m_values.append({literals.at(index), attribute.value().toString()});
        ++index;
    }
    if (index != names.size())
        return false;

    const QStringView name = reader.name();
    const bool secretElement = name == QLatin1String("default_password")
                               || (name == QLatin1String("additional_value") && !m_holdsSecret.isEmpty()
                                   && m_holdsSecret.last());
    const std::optional<int> id = name == QLatin1String("setting")
        ? SettingFactory::parseId(reader.attributes().value(QLatin1String("id")).toString())
        : std::nullopt;
    m_holdsSecret.append(id && SettingFactory::holdsSecret(*id));
    if (m_secretStart < 0 && secretElement) {
        m_secretStart = after;
        m_secretDepth = m_holdsSecret.size();
        m_secret.clear();
    }
    return true;
}

// Text, references and CDATA sections next to each other make one value.
bool ConfigSecretPlaces::characters(const QXmlStreamReader &reader, qsizetype before, qsizetype after)
{
    const QString text = reader.text().toString();
    if (m_secretStart >= 0)
        m_secret += text;
    Span span{before, after};
    if (reader.isCDATA()) {
        if (before < m_text.size() && m_text.at(before) != QLatin1Char('<'))
            --span.start;
        if (span.start < 0 || !QStringView(m_text).mid(span.start).startsWith(QLatin1String("<![CDATA["))
            || !QStringView(m_text).left(after).endsWith(QLatin1String("]]>")))
            return false;
    } else {
        if (span.end > span.start && m_text.at(span.end - 1) == QLatin1Char('<'))
            --span.end;
        const QStringView raw = QStringView(m_text).mid(span.start, span.end - span.start);
        if ((raw.isEmpty() && !text.isEmpty()) || raw.contains(QLatin1Char('<')))
            return false;
    }
    if (m_run) {
        m_run->span.end = span.end;
        m_run->text += text;
    } else {
        m_run = Value{span, text};
    }
    return true;
}

void ConfigSecretPlaces::endElement(qsizetype after)
{
    if (m_secretStart >= 0 && m_holdsSecret.size() == m_secretDepth) {
        const qsizetype end = m_text.lastIndexOf(QLatin1String("</"), after - 1);
        if (end > m_secretStart) {
            m_masked.append({m_secretStart, end});
            m_references += entityReferences(QStringView(m_text).mid(m_secretStart, end - m_secretStart));
        }
        m_secrets.append(m_secret);
        m_secretStart = -1;
    }
    if (!m_holdsSecret.isEmpty())
        m_holdsSecret.removeLast();
}

void ConfigSecretPlaces::closeTextRun()
{
    if (m_run)
        m_values.append(*m_run);
    m_run.reset();
}

// The declarations of the entities a secret is read through are masked whole
// (one may hold only part of it), and so is every value that reads as a
// whole secret.
void ConfigSecretPlaces::maskMatchingValues()
{
    QStringList names = m_references;
    QStringList reached;
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (reached.contains(name) || !m_declared.contains(name))
            continue;
        reached.append(name);
        names += entityReferences(m_declared.value(name));
    }
    for (const EntityLiteral &entity : std::as_const(m_entities)) {
        if (reached.contains(entity.name) && entity.value.span.end > entity.value.span.start)
            m_masked.append(entity.value.span);
    }
    QStringList secrets;
    for (const QString &secret : std::as_const(m_secrets)) {
        if (!secret.trimmed().isEmpty())
            secrets.append(secret.trimmed());
    }
    for (const Value &value : std::as_const(m_values)) {
        const Span span = trimmed(m_text, value.span);
        if (span.end > span.start && secrets.contains(value.text.trimmed()))
            m_masked.append(span);
    }
}
