/*
 * Reads the configuration XML as a stream and fills an XMLConfigParser with its texts, options and
 * network items. parse hands each tag to startElement or endElement, and from there the Start and
 * End methods pass it down through the open blocks, guided by the "in" flags. A block's own start
 * tag raises its flag and creates its record, if it has one; its end tag moves the finished record
 * into the owner. Texts gather in one shared buffer that a start tag clears, except inside a
 * message, so a text has to be stored at its own end tag.
 */
#include "core/config/SaxParser.h"

#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Element names are compared with their local name, exactly. The literal's
// length is known, so most mismatches end at the length.
bool is(QStringView name, QLatin1StringView expected)
{
    return name == expected;
}

// Attributes are found by their qualified name; a missing attribute is told
// apart from an empty one. The view lives as long as the reader's current token.
std::optional<QStringView> attributeView(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    // The prefix counts here: an attribute written "x:id" is not found as "id", whereas elements
    // are compared without their prefix.
    for (const QXmlStreamAttribute &candidate : attributes) {
        if (candidate.qualifiedName() == name)
            return candidate.value();
    }
    return std::nullopt;
}

// The characters an XML name may start with and hold (XML 1.0, fifth edition).
bool isNameStartChar(uint c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds the characters that may follow but not begin a name: "a1" and "a-b" are names, "1a" and
// "-a" are not.
bool isNameChar(uint c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The ASCII part of isNameChar. The two must agree, or the same character would be judged
// differently as soon as the name also held a non-ASCII letter.
bool isAsciiNameChar(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
           || c == '-' || c == '.';
}

// Names are nearly always ASCII: those are checked where they lie.
bool isXmlName(QStringView name)
{
    // all_of is true for an empty name, so this branch answers that case too, and the emptiness
    // test has to come before front(). "1a" passes the character test and is then refused for its
    // first character.
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return isAsciiNameChar(c.unicode()); }))
        return !name.isEmpty() && isNameStartChar(name.front().unicode());
    // The ranges above U+FFFF need whole code points: in UTF-16 such a character is a pair of
    // surrogates, and those lie in none of the ranges.
    const QList<uint> characters = name.toUcs4();
    if (characters.isEmpty() || !isNameStartChar(characters.first()))
        return false;
    return std::all_of(characters.cbegin() + 1, characters.cend(), isNameChar);
}

// Copies the value, for records that outlive the current token. Callers that only convert or test
// a value use attributeView and save the copy.
std::optional<QString> attribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (const std::optional<QStringView> value = attributeView(attributes, name))
        return value->toString();
    return std::nullopt;
}

// Pairs an element name with the setter that takes its text. All setters share this one signature,
// which is why NetworkItem's setters for "pre_credential_suffix" and "registration_behavior"
// accept raw text and convert it themselves.
template <class Record>
struct TextField
{
    QLatin1StringView name;
    void (Record::*set)(const QString &);
};

// Stores the text in the field of that name; false when the block has none.
// The text is copied out of the collecting buffer only when a field takes it.
template <class Record, size_t N, class Text>
bool storeText(Record &record, const TextField<Record> (&fields)[N], QStringView name, Text text)
{
    // The first match ends the search, so a name should stand only once in a table. The text
    // argument is a callable, and for an unknown name it is not called at all. An empty element
    // still matches, and its setter is called like that of any other.
    for (const TextField<Record> &field : fields) {
        if (is(name, field.name)) {
            (record.*field.set)(text());
            return true;
        }
    }
    return false;
}

// The same element name may stand in several tables: "name" belongs to the document here, and to
// the contact, an item or a profile further down. The open block decides which table is searched,
// so a new element has to be added to the table of its own block.
const TextField<XMLConfigParser> networkTexts[] = {
    {"name"_L1, &XMLConfigParser::setName},
    {"welcome_title"_L1, &XMLConfigParser::setWelcomeTitle},
    {"description"_L1, &XMLConfigParser::setDescription},
    {"licensee"_L1, &XMLConfigParser::setLicensee},
    {"refresh_url"_L1, &XMLConfigParser::setRefreshUrl},
    {"unsupported_os_message"_L1, &XMLConfigParser::setUnsupportedOsMessage},
    {"unsupported_os_url"_L1, &XMLConfigParser::setUnsupportedOsUrl},
    {"server_address"_L1, &XMLConfigParser::setServerAddress},
};

const TextField<XMLConfigParser> contactTexts[] = {
    {"message"_L1, &XMLConfigParser::setContactMessage},
    {"name"_L1, &XMLConfigParser::setContactName},
    {"email"_L1, &XMLConfigParser::setContactEmail},
    {"phone"_L1, &XMLConfigParser::setContactPhone},
    {"url"_L1, &XMLConfigParser::setContactUrl},
    {"im"_L1, &XMLConfigParser::setContactIm},
};

const TextField<NetworkItem> itemTexts[] = {
    {"name"_L1, &NetworkItem::setName},
    {"description"_L1, &NetworkItem::setDescription},
    {"validation_url"_L1, &NetworkItem::setValidationUrl},
    {"validation_grep"_L1, &NetworkItem::setValidationGrep},
    {"endpoint_url"_L1, &NetworkItem::setEndpointUrl},
    {"username_description"_L1, &NetworkItem::setUsernameDescription},
    {"default_username"_L1, &NetworkItem::setDefaultUsername},
    {"password_description"_L1, &NetworkItem::setPasswordDescription},
    {"default_password"_L1, &NetworkItem::setDefaultPassword},
    {"default_domain"_L1, &NetworkItem::setDefaultDomain},
    {"pre_credential_text"_L1, &NetworkItem::setPreCredentialText},
    {"pre_credential_link_name"_L1, &NetworkItem::setPreCredentialLinkName},
    {"pre_credential_link_url"_L1, &NetworkItem::setPreCredentialLinkUrl},
    {"pre_credential_regex"_L1, &NetworkItem::setPreCredentialRegex},
    {"pre_credential_replacement_regex"_L1, &NetworkItem::setPreCredentialReplacementRegex},
    {"pre_credential_suffix"_L1, &NetworkItem::setPreCredentialSuffix},
    {"authentication_assistance"_L1, &NetworkItem::setAuthenticationAssistance},
    {"ssid_conflict"_L1, &NetworkItem::setSsidConflict},
    {"message"_L1, &NetworkItem::setMessage},
    {"admin_info"_L1, &NetworkItem::setAdminInfo},
    {"registration_url"_L1, &NetworkItem::setRegistrationUrl},
    {"registration_behavior"_L1, &NetworkItem::setRegistrationBehavior},
    {"registration_cookie"_L1, &NetworkItem::setRegistrationCookie},
};

const TextField<ConfigProfile> profileTexts[] = {
    {"name"_L1, &ConfigProfile::setName},
    {"pre_transition_script"_L1, &ConfigProfile::setPreTransitionScript},
    {"post_transition_script"_L1, &ConfigProfile::setPostTransitionScript},
};

const TextField<ConfigSetting> settingTexts[] = {
    {"incorrect_text"_L1, &ConfigSetting::setIncorrectText},
    {"when_repaired_text"_L1, &ConfigSetting::setWhenRepairedText},
    {"required_value"_L1, &ConfigSetting::setRequiredValue},
    {"additional_value"_L1, &ConfigSetting::setAdditionalValue},
    {"unenforced_value"_L1, &ConfigSetting::setUnenforcedValue},
    {"help_link"_L1, &ConfigSetting::setHelpLink},
    {"install_text"_L1, &ConfigSetting::setInstallText},
    {"uninstall_text"_L1, &ConfigSetting::setUninstallText},
    {"uninstall_registry_title"_L1, &ConfigSetting::setUninstallRegistryTitle},
    {"install_cab_name"_L1, &ConfigSetting::setInstallCabName},
    {"install_arguments"_L1, &ConfigSetting::setInstallArguments},
};

// A present boolean attribute goes through the setter; an absent one leaves
// the record's default.
template <class Record>
void readBool(Record &record, void (Record::*set)(bool), const QXmlStreamAttributes &attributes,
              QLatin1StringView name)
{
    // Absent and empty are different cases. Without "fix_automatically" an item keeps its default
    // of true; with an empty "fix_automatically" the value goes through toBool and becomes false.
    if (const std::optional<QStringView> value = attributeView(attributes, name))
        (record.*set)(SaxParser::toBool(*value));
}

// The same rule for texts: without "conflict" an item keeps its default "0", while a present but
// empty attribute replaces it with an empty text.
template <class Record>
void readText(Record &record, void (Record::*set)(const QString &), const QXmlStreamAttributes &attributes,
              QLatin1StringView name)
{
    if (const std::optional<QString> value = attribute(attributes, name))
        (record.*set)(*value);
}

// False when the attribute is present but not a base-10 integer.
template <class Record>
bool readInt(Record &record, void (Record::*set)(int), const QXmlStreamAttributes &attributes,
             QLatin1StringView name)
{
    const std::optional<QStringView> value = attributeView(attributes, name);
    // An absent attribute counts as success and keeps the default, such as 0 for "dhcp_wait". A
    // present one that is empty, not decimal or too large for an int ("", "0x10", "3000000000")
    // leaves the record alone and gives false, which the callers turn into a fatal error.
    if (!value)
        return true;
    bool ok = false;
    const int number = value->toInt(&ok, 10);
    if (ok)
        (record.*set)(number);
    return ok;
}

} // namespace

SaxParser::SaxParser(XMLConfigParser *config, Logger *logger) : m_config(config), m_logger(logger) {}

SaxParser::~SaxParser() = default;

// True means that the document was read to its end without a syntax error and without a broken
// block rule; soft errors and unknown texts do not change that. What is complete goes to m_config
// at once, so after a false result it may hold part of the document. The block flags are not reset
// here, and a parse that stops midway leaves them as they were.
bool SaxParser::parse(QIODevice *input)
{
    QXmlStreamReader reader(input);
    bool rootStarted = false;
    while (!reader.atEnd()) {
        bool goOn = true;
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Comes before the switch, so it is given every token, including those the switch ignores
        // or refuses.
        m_contentSpan.observe(reader);
        switch (token) {
        case QXmlStreamReader::StartElement: {
            rootStarted = true;
            const QXmlStreamAttributes attributes = reader.attributes();
            // The names are checked first, so an element refused for an attribute name has not yet
            // opened a block or created a record.
            goOn = checkAttributeNames(attributes) && startElement(reader.name(), attributes);
            break;
        }
        case QXmlStreamReader::DTD:
            // The stream reader accepts a document type declaration anywhere;
            // a well-formed document has it only before its root element.
            if (rootStarted)
                goOn = fail(QT_TRANSLATE_NOOP("SaxParser",
                                              "Document type declaration after the start of the document element."));
            break;
        case QXmlStreamReader::EndElement:
            goOn = endElement(reader.name());
            break;
        case QXmlStreamReader::Characters:
            goOn = characters(reader.text());
            break;
        default:
            // Declarations, comments, processing instructions and entity
            // references the reader left unresolved carry nothing we use.
            break;
        }
        // One false answer from a handler ends the parse. The reported position is where the
        // reader stands after the refused token, not where the enclosing block began.
        if (!goOn) {
            fatalError(m_errorString, reader.lineNumber(), reader.columnNumber());
            return false;
        }
    }
    // atEnd is also true after a syntax error or when the input breaks off, so leaving the loop
    // does not yet mean success.
    if (reader.hasError()) {
        fatalError(reader.errorString(), reader.lineNumber(), reader.columnNumber());
        return false;
    }
    return true;
}

// The stream reader checks element names but lets any character through in an
// attribute name.
bool SaxParser::checkAttributeNames(const QXmlStreamAttributes &attributes)
{
    // The qualified name is tested, so a prefix and its colon are part of the check; "x:id" passes
    // because a colon is a name character.
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (!isXmlName(attribute.qualifiedName()))
            return fail(QT_TRANSLATE_NOOP("SaxParser", "Invalid XML name in an attribute."));
    }
    return true;
}

// ASCII letters upper-case one for one; anything else takes the full conversion.
bool SaxParser::toBool(QStringView value)
{
    // The whole value has to match, without trimming: "1", "true" and "True" are true, while "0",
    // "yes", " true" and an empty value are false. The empty value passes this ASCII test and then
    // fails both comparisons below.
    if (!std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return value.toString().toUpper() == "TRUE"_L1;
    return value == "1"_L1 || value.compare("TRUE"_L1, Qt::CaseInsensitive) == 0;
}

// Returns m_error, which is raised by fail and by the section id check but not for an error of the
// stream reader. parse ignores this result and returns false itself.
bool SaxParser::fatalError(const QString &message, qint64 line, qint64 column)
{
    m_errorLine = line;
    m_errorColumn = column;
    // parse may pass m_errorString itself as the message, so the new text has to be built
    // completely before the assignment replaces the old one. The three values go in with a single
    // arg call, so a "%2" inside the message is not taken for a placeholder.
    m_errorString = QStringLiteral("Exception : \"%1\", at line %2, column %3.")
                        .arg(message, QString::number(line), QString::number(column));
    m_logger->log(m_errorString);
    qDebug().noquote() << m_errorString;
    return m_error;
}

bool SaxParser::fail(const char *message)
{
    // The callers only mark their texts with QT_TRANSLATE_NOOP; the lookup happens here. The
    // context has to be "SaxParser" in both places, or no translation is found.
    m_errorString = QCoreApplication::translate("SaxParser", message);
    m_error = true;
    return false;
}

// A soft error is remembered but does not stop the parse; the next end tag in
// the network block is skipped instead.
bool SaxParser::softError(const char *message, QStringView name)
{
    m_errorString = QString::fromLatin1(message).arg(name);
    // Example: an empty element "foo" directly in "network_items" comes here at its start tag, and
    // networkEnd then drops its end tag. Without the flag that end tag would travel on to itemEnd,
    // which fails because no item is open.
    m_ignoreNextEnd = true;
    return true;
}

// The collecting buffer is reused from element to element, so what is stored
// is a copy of just the text, shared with an equal text stored before (null
// when there is none, as the records expect of an absent text).
QString SaxParser::collectedText()
{
    return m_text.isEmpty() ? QString() : m_pool.text(m_text);
}

bool SaxParser::characters(QStringView text)
{
    // One text can arrive in several tokens, for example around a CDATA section, so the pieces are
    // appended. White space after an end tag is collected as well; outside a message the next
    // start tag throws it away.
    if (m_collectText)
        m_text.append(text);
    return true;
}

// ---- Start of an element ------------------------------------------------

bool SaxParser::startElement(QStringView name, const QXmlStreamAttributes &attributes)
{
    // Inside an item's message the tags are part of the text (without their
    // attributes); elsewhere a start tag begins a new text.
    if (inMessage)
        m_text.append(QLatin1Char('<')).append(name).append(QLatin1Char('>'));
    else
        m_text.resize(0); // keeps the buffer for the next text
    // Decided by the latest start tag, not by the open block: after one of these three, characters
    // are dropped until another element starts.
    m_collectText = !(is(name, "contents"_L1) || is(name, "content"_L1) || is(name, "network"_L1));

    if (is(name, "content"_L1)) {
        if (inContent || inNetwork || inNetworkItems || inOptions || inSections || inConditions)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "<content> tag found in invalid location!"));
        inContent = true;
        return true;
    }
    // A "network" outside "content" never raises inNetwork, so it and its children are passed over
    // without an error.
    if (inNetwork || (is(name, "network"_L1) && inContent))
        return networkStart(name, attributes);
    return true; // the root, "checksum" and anything outside "content"
}

bool SaxParser::networkStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    // The pattern of the Start methods below that begin with such a test: with the flag down the
    // tag is the block's own, with the flag up it is a child's. The callers test the flag along
    // with the name, so that children keep coming here until the end tag lowers it.
    if (!inNetwork) {
        inNetwork = true;
        return readNetworkAttributes(attributes);
    }
    // An open block takes every tag that reaches its test, whatever the name. That is how a "name"
    // inside the contact stays with the contact and is not stored as the document's.
    if (is(name, "contact"_L1) || inContact)
        return contactStart();
    if (is(name, "network_items"_L1) || inNetworkItems)
        return itemsStart(name, attributes);
    if (is(name, "options"_L1) || inOptions)
        return optionsStart(name, attributes);
    return true; // a text child of "network"
}

bool SaxParser::contactStart()
{
    inContact = true; // inside the block every element is a text child
    return true;
}

bool SaxParser::itemsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inNetworkItems) {
        inNetworkItems = true;
        return true;
    }
    if (is(name, "network_item"_L1) || inNetworkItem)
        return itemStart(name, attributes);
    return softError("Unknown tag <%1> found in <network_items>!", name);
}

bool SaxParser::itemStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    // inNetworkItem is up exactly while m_networkItem holds a record: both are set here and
    // cleared together in itemEnd. The profile, condition, section, setting and option pairs keep
    // the same rule, and the unchecked dereferences of these optionals depend on it.
    if (!inNetworkItem) {
        inNetworkItem = true;
        m_networkItem.emplace(m_logger);
        return readItemAttributes(attributes);
    }
    // Raised only after startElement has cleared the buffer, so the message's own start tag is not
    // part of its text. From here on inner tags are: a "b" element inside the message keeps both
    // its start and its end tag in the stored text.
    if (is(name, "message"_L1))
        inMessage = true;
    if (is(name, "profiles"_L1) || inProfiles)
        return profilesStart(name, attributes);
    if (is(name, "options"_L1) || inOptions)
        return optionsStart(name, attributes);
    return true; // a text child of the item
}

bool SaxParser::profilesStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inProfiles) {
        inProfiles = true;
        return true;
    }
    if (is(name, "profile"_L1) || inProfile)
        return profileStart(name, attributes);
    if (is(name, "options"_L1) || inOptions)
        return optionsStart(name, attributes);
    return true;
}

bool SaxParser::profileStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    // Each "profile" starts from a fresh record, so an attribute left out here has the default and
    // not the value of the profile before it.
    if (!inProfile) {
        inProfile = true;
        m_profile.emplace(m_logger);
        return readProfileAttributes(attributes);
    }
    // The three blocks may come in any order. Whichever of them is open receives the tags, until
    // its end tag lowers the flag.
    if (is(name, "conditions"_L1) || inConditions)
        return conditionsStart(name, attributes);
    if (is(name, "sections"_L1) || inSections)
        return sectionsStart(name, attributes);
    if (is(name, "options"_L1) || inOptions)
        return optionsStart(name, attributes);
    return true; // a text child of the profile
}

bool SaxParser::conditionsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inConditions) {
        inConditions = true;
        return true;
    }
    if (is(name, "condition"_L1) || inCondition)
        return conditionStart(attributes);
    return softError("Unknown tag <%1> found in <conditions>!", name);
}

bool SaxParser::conditionStart(const QXmlStreamAttributes &attributes)
{
    if (inCondition)
        return true;
    inCondition = true;
    // Key and operator come from the start tag, the value only at the end tag. A missing attribute
    // stops the parse here, so a condition without one never reaches the profile; an attribute
    // that is present but empty is accepted.
    m_condition.emplace(m_logger, m_config->getReleaseFiles());
    const std::optional<QString> key = attribute(attributes, "key"_L1);
    if (!key)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <condition> tag that didn't contain an key!"));
    m_condition->setKey(*key);
    const std::optional<QString> op = attribute(attributes, "operator"_L1);
    if (!op)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <condition> tag that didn't contain an operator!"));
    m_condition->setOperator(*op);
    return true;
}

bool SaxParser::sectionsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inSections) {
        inSections = true;
        return true;
    }
    if (is(name, "section"_L1) || inSection)
        return sectionStart(name, attributes);
    return softError("Unknown tag <%1> found in <sections>!", name);
}

bool SaxParser::sectionStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    // An unknown child is fatal here, unlike directly in "conditions", "sections" or "options",
    // where it is a soft error and the parse goes on.
    if (inSection) {
        if (is(name, "setting"_L1) || inSetting)
            return settingStart(attributes);
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Unable to parse the attributes from the <section> node!"));
    }
    inSection = true;
    m_section.emplace();
    const std::optional<QString> id = attribute(attributes, "id"_L1);
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <section> tag that didn't contain an id!"));
    // The id is kept twice, as text in the section and as a number for its settings. "7" gives 7;
    // "7a" or an empty id ends the parse.
    m_section->setId(*id);
    bool ok = false;
    m_sectionId = id->toInt(&ok, 10);
    if (!ok) {
        // This failure keeps the error text it had: the exception line that
        // follows repeats whatever was there before.
        m_logger->log(QStringLiteral("Unable to parse section id."));
        m_error = true;
        return false;
    }
    return true;
}

bool SaxParser::settingStart(const QXmlStreamAttributes &attributes)
{
    if (inSetting)
        return true; // a text child of the setting
    inSetting = true;
    m_setting.emplace();
    if (!readSettingAttributes(attributes))
        return false;
    // The number was read from the enclosing start tag before any of its settings could begin:
    // inside a section with the id "7" each setting gets 7.
    m_setting->m_sectionId = m_sectionId;
    return true;
}

bool SaxParser::optionsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    // The same two flags serve the options of the document, of an item and of a profile. The start
    // tags do not record the owner; optionEnd works it out from the other flags.
    if (!inOptions) {
        inOptions = true;
        return true;
    }
    if (is(name, "option"_L1) || inOption)
        return optionStart(attributes);
    return softError("Unknown tag <%1> found in <options>!", name);
}

bool SaxParser::optionStart(const QXmlStreamAttributes &attributes)
{
    if (inOption)
        return true;
    inOption = true;
    m_option.emplace();
    const std::optional<QString> id = attribute(attributes, "id"_L1);
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <option> tag that didn't contain an id!"));
    m_option->setId(*id);
    return true;
}

// ---- Attributes ------------------------------------------------------------

bool SaxParser::readNetworkAttributes(const QXmlStreamAttributes &attributes)
{
    // These values go straight into m_config, as the document has no temporary record. The two
    // texts are already stored when "gui_flags" turns out not to be a number.
    readText(*m_config, &XMLConfigParser::setSubnets, attributes, "subnets"_L1);
    readText(*m_config, &XMLConfigParser::setVersion, attributes, "version"_L1);
    if (!readInt(*m_config, &XMLConfigParser::setGuiFlags, attributes, "gui_flags"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Unable to convert gui_flags attribute from a string to an integer!"));
    return true;
}

// Read in this order: the first attribute that does not convert names the error.
bool SaxParser::readItemAttributes(const QXmlStreamAttributes &attributes)
{
    // A failure in here loses the whole item, because it is added to the document only at its end
    // tag; items finished earlier stay there.
    NetworkItem &item = *m_networkItem;
    readBool(item, &NetworkItem::setIsDefault, attributes, "is_default"_L1);
    readBool(item, &NetworkItem::setIsHidden, attributes, "is_hidden"_L1);
    if (!readInt(item, &NetworkItem::setEnableRemoteUpload, attributes, "enable_remote_upload"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting enable_remote_upload to an integer.  Is it a number?"));
    readBool(item, &NetworkItem::setFixAutomatically, attributes, "fix_automatically"_L1);
    readBool(item, &NetworkItem::setForceNicSelection, attributes, "force_nic_selection"_L1);
    readText(item, &NetworkItem::setLoginStyle, attributes, "login_style"_L1);
    if (!readInt(item, &NetworkItem::setCompletionBehavior, attributes, "completion_behavior"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting completion_behavior to an integer.  Is it a number?"));
    readBool(item, &NetworkItem::setDisableDomain, attributes, "disable_domain"_L1);
    if (!readInt(item, &NetworkItem::setSubmitBehavior, attributes, "submit_behavior"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting submit_behavior to an integer.  Is it a number?"));
    if (!readInt(item, &NetworkItem::setPreCredentialCase, attributes, "pre_credential_case"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting pre_credential_case to an integer.  Is it a number?"));
    readText(item, &NetworkItem::setConflict, attributes, "conflict"_L1);
    if (!readInt(item, &NetworkItem::setDhcpWait, attributes, "dhcp_wait"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Failed converting dhcp_wait to an integer.  Is it a number?"));
    if (!readInt(item, &NetworkItem::setMigrationBehavior, attributes, "migration_behavior"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting migration_behavior to an integer.  Is it a number?"));
    return true;
}

bool SaxParser::readProfileAttributes(const QXmlStreamAttributes &attributes)
{
    ConfigProfile &profile = *m_profile;
    readBool(profile, &ConfigProfile::setPreRunas, attributes, "pre_runas"_L1);
    readBool(profile, &ConfigProfile::setPostRunas, attributes, "post_runas"_L1);
    // Any decimal integer is accepted here, but RoutingRule leads to the credentials page only
    // when the value is exactly 1.
    if (!readInt(profile, &ConfigProfile::setShowPreCreds, attributes, "show_pre_creds"_L1))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting show_pre_creds to an integer.  Is it a number?"));
    return true;
}

bool SaxParser::readSettingAttributes(const QXmlStreamAttributes &attributes)
{
    ConfigSetting &setting = *m_setting;
    const std::optional<QStringView> id = attributeView(attributes, "id"_L1);
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got a <setting> tag that didn't contain an id!"));
    // The pool lets settings with equal ids share one text. The view alone would not do, since it
    // ends with the current token.
    setting.setId(m_pool.text(*id));
    readBool(setting, &ConfigSetting::setEnforceAdditionalValue, attributes, "enforce_additional_value"_L1);
    readBool(setting, &ConfigSetting::setIsRequired, attributes, "is_required"_L1);
    readBool(setting, &ConfigSetting::setCanAutoFix, attributes, "can_auto_fix"_L1);
    // Unlike the fields read with readText, these two are set even when the attribute is missing,
    // and then receive a null string.
    setting.setRare(&ConfigSetting::Rare::avOperator, attribute(attributes, "av_operator"_L1).value_or(QString()));
    setting.setRare(&ConfigSetting::Rare::avDatatype, attribute(attributes, "av_datatype"_L1).value_or(QString()));
    return true;
}

// ---- End of an element ---------------------------------------------------

bool SaxParser::endElement(QStringView name)
{
    // The counterpart of the appending in startElement. The message's own end tag is left out,
    // because the buffer is about to be stored as the message text.
    if (inMessage && !is(name, "message"_L1))
        m_text.append(QLatin1String("</")).append(name).append(QLatin1Char('>'));

    // Tested before the tag is passed down, so a "checksum" at any depth inside "content" ends the
    // parse, and it does so at its end tag.
    if (is(name, "checksum"_L1)) {
        if (inContent)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "Found <checksum> block in invalid location!"));
        m_config->setChecksum(collectedText()); // a later checksum replaces an earlier one
        return true;
    }
    if (is(name, "content"_L1)) {
        // A flag still up at this point means that the end tags and the open blocks have got out
        // of step.
        if (!inContent || inNetwork || inContact || inProfiles || inNetworkItems || inConditions || inSections
            || inOptions)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "</content> was found in an invalid location!"));
        inContent = false; // a later "content" block fills the same document
        return true;
    }
    if (inNetwork || (is(name, "network"_L1) && inContent))
        return networkEnd(name);
    return true;
}

bool SaxParser::networkEnd(QStringView name)
{
    // Has to come before all tests of the name, so that the skipped tag neither closes a block nor
    // stores a text. It is a flag and not a counter: a single end tag uses it up.
    if (m_ignoreNextEnd) {
        m_ignoreNextEnd = false;
        return true;
    }
    if (!inNetwork)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Somehow we managed to get in to the <network> block parser "
                                                   "(end) without inNetwork being true!?  This shouldn't happen!"));
    if (is(name, "network"_L1)) {
        inNetwork = false;
        return true;
    }
    // End tags take the same route as start tags. Keep the order of these tests as in
    // networkStart, or a child's end tag could land in another block than its start tag did.
    if (is(name, "contact"_L1) || inContact)
        return contactEnd(name);
    if (is(name, "network_items"_L1) || inNetworkItems)
        return itemsEnd(name);
    if (is(name, "options"_L1) || inOptions)
        return optionsEnd(name);
    storeNetworkText(name);
    return true;
}

bool SaxParser::contactEnd(QStringView name)
{
    if (!inContact)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <contact> (end) parser without "
                                                   "inContact being true!?  This should be impossible!"));
    if (is(name, "contact"_L1))
        inContact = false;
    else
        storeContactText(name);
    return true;
}

bool SaxParser::itemsEnd(QStringView name)
{
    if (!inNetworkItems)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <network_items> (end) parser without "
                                                   "inNetworkItems being true!?  This should be impossible!"));
    if (is(name, "network_items"_L1)) {
        inNetworkItems = false;
        return true;
    }
    return itemEnd(name);
}

bool SaxParser::itemEnd(QStringView name)
{
    // itemsEnd passes on every end tag except its own, so this test is also what keeps the code
    // below from using m_networkItem while it is empty.
    if (!inNetworkItem)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <network_item> (end) parser without "
                                                   "inNetworkItem being true!?  This should be impossible!"));
    if (is(name, "network_item"_L1)) {
        // Only now is the item complete, with its profiles, options and texts. After the move the
        // record is good for nothing but the reset; the next item creates a new one.
        m_config->addNetworkItem(std::move(*m_networkItem));
        m_networkItem.reset();
        inNetworkItem = false;
        return true;
    }
    // If this stayed up, later start tags would be appended to the message text instead of
    // beginning a text of their own.
    if (is(name, "message"_L1))
        inMessage = false;
    if (is(name, "profiles"_L1) || inProfiles)
        return profilesEnd(name);
    if (is(name, "options"_L1) || inOptions)
        return optionsEnd(name);
    storeItemText(name);
    return true;
}

bool SaxParser::profilesEnd(QStringView name)
{
    if (!inProfiles)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <profiles> (end) parser without "
                                                   "inProfiles being true!?  This should be impossible!"));
    if (is(name, "profiles"_L1)) {
        inProfiles = false;
        return true;
    }
    return profileEnd(name);
}

bool SaxParser::profileEnd(QStringView name)
{
    if (!inProfile)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <profile> (end) parser without "
                                                   "inProfile being true!?  This should be impossible!"));
    if (is(name, "profile"_L1)) {
        // This method is reached only through itemEnd, which has checked that an item is open, so
        // the owner exists.
        m_networkItem->addProfile(std::move(*m_profile));
        m_profile.reset();
        inProfile = false;
        return true;
    }
    if (is(name, "conditions"_L1) || inConditions)
        return conditionsEnd(name);
    if (is(name, "sections"_L1) || inSections)
        return sectionsEnd(name);
    if (is(name, "options"_L1) || inOptions)
        return optionsEnd(name);
    storeProfileText(name);
    return true;
}

bool SaxParser::conditionsEnd(QStringView name)
{
    if (!inConditions)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <conditions> (end) parser without "
                                                   "inConditions being true!?  This should be impossible!"));
    if (is(name, "conditions"_L1)) {
        inConditions = false;
        return true;
    }
    return conditionEnd(name);
}

bool SaxParser::conditionEnd(QStringView name)
{
    if (!inCondition)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <condition> (end) parser without "
                                                   "inCondition being true!?  This should be impossible!"));
    if (!is(name, "condition"_L1))
        return softError("Got an unknown tag <%1> in the <conditions> block!", name);
    // The buffer holds the text since the condition's start tag. It has to be taken before the
    // move, which hands the condition over for good.
    m_condition->setValue(collectedText());
    m_profile->addCondition(std::move(*m_condition));
    m_condition.reset();
    inCondition = false;
    return true;
}

bool SaxParser::sectionsEnd(QStringView name)
{
    if (!inSections)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <sections> (end) parser without "
                                                   "inSections being true!?  This should be impossible!"));
    if (is(name, "sections"_L1)) {
        inSections = false;
        return true;
    }
    return sectionEnd(name);
}

bool SaxParser::sectionEnd(QStringView name)
{
    if (!inSection)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <section> (end) parser without "
                                                   "inSection being true!?  This should be impossible!"));
    if (is(name, "section"_L1)) {
        // Belongs between the last setting and the move: no more settings can follow, and
        // afterwards m_section no longer holds the section's contents.
        m_section->squeeze();
        m_profile->addSection(std::move(*m_section));
        m_section.reset();
        inSection = false;
        return true;
    }
    if (is(name, "setting"_L1) || inSetting)
        return settingEnd(name);
    return softError("Got an unknown tag <%1> in the <section> block!", name);
}

bool SaxParser::settingEnd(QStringView name)
{
    if (!inSetting)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <setting> (end) parser without "
                                                   "inSetting being true!?  This should be impossible!"));
    if (is(name, "setting"_L1)) {
        // sectionEnd has already made sure that a section is open. Its settings are added as their
        // end tags come, so in document order.
        m_section->addSetting(std::move(*m_setting));
        m_setting.reset();
        inSetting = false;
        return true;
    }
    storeSettingText(name);
    return true;
}

bool SaxParser::optionsEnd(QStringView name)
{
    if (!inOptions)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <options> (end) parser without "
                                                   "inOptions being true!?  This should be impossible!"));
    if (is(name, "options"_L1)) {
        inOptions = false;
        return true;
    }
    return optionEnd(name);
}

// The option goes to the innermost open owner: profile, item or document.
bool SaxParser::optionEnd(QStringView name)
{
    if (!inOption)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <option> (end) parser without "
                                                   "inOption being true!?  This should be impossible!"));
    if (!is(name, "option"_L1))
        return softError("Got an unknown tag <%1> in the <option> block!", name);
    m_option->setValue(collectedText());
    // The profile has to be tested before the item alone, since inNetworkItem is up in both cases;
    // the other way round a profile's options would end up in the item. With neither open the
    // option belongs to the document.
    if (inNetworkItem && inProfile)
        m_profile->addOption(std::move(*m_option));
    else if (inNetworkItem)
        m_networkItem->addOption(std::move(*m_option));
    else if (!inProfile)
        m_config->addOption(std::move(*m_option));
    else
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Got an option in the configuration, but not sure which section it belongs in!"));
    m_option.reset();
    inOption = false;
    return true;
}

// ---- Texts -------------------------------------------------------------------

void SaxParser::storeNetworkText(QStringView name)
{
    // An unknown child of "network" costs no more than a log line: it is neither a soft nor a
    // fatal error, and the skip flag stays down.
    if (!storeText(*m_config, networkTexts, name, [this] { return collectedText(); }))
        logUnknownTag(name, "network");
}

void SaxParser::storeContactText(QStringView name)
{
    if (!storeText(*m_config, contactTexts, name, [this] { return collectedText(); }))
        logUnknownTag(name, "contact");
}

// Inner elements of a message that are not item texts are part of its markup.
void SaxParser::storeItemText(QStringView name)
{
    if (!storeText(*m_networkItem, itemTexts, name, [this] { return collectedText(); }) && !inMessage)
        logUnknownTag(name, "network_item");
}

void SaxParser::storeProfileText(QStringView name)
{
    if (!storeText(*m_profile, profileTexts, name, [this] { return collectedText(); }))
        logUnknownTag(name, "profile");
}

void SaxParser::storeSettingText(QStringView name)
{
    // settingEnd has checked that a setting is open. Each text is stored at its own end tag,
    // before the setting's end tag moves the record into its section.
    if (!storeText(*m_setting, settingTexts, name, [this] { return collectedText(); }))
        logUnknownTag(name, "setting");
}

void SaxParser::logUnknownTag(QStringView name, const char *block)
{
    // For an element "foo" inside the contact this gives "Unknown tag <foo> found in <contact>
    // block!". Both names go in with one arg call, so neither is searched for placeholders.
    m_logger->log(QStringLiteral("Unknown tag <%1> found in <%2> block!").arg(name, QLatin1String(block)));
}
