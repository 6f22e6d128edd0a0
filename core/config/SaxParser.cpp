#include "core/config/SaxParser.h"

#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

// Element names are compared with their local name, exactly.
bool is(QStringView name, const char *expected)
{
    return name == QLatin1String(expected);
}

// Attributes are found by their qualified name; a missing attribute is told
// apart from an empty one. The view lives as long as the reader's current token.
std::optional<QStringView> attributeView(const QXmlStreamAttributes &attributes, const char *name)
{
    for (const QXmlStreamAttribute &candidate : attributes) {
        if (candidate.qualifiedName() == QLatin1String(name))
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

bool isNameChar(uint c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(QStringView name)
{
    const QList<uint> characters = name.toUcs4();
    if (characters.isEmpty() || !isNameStartChar(characters.first()))
        return false;
    return std::all_of(characters.cbegin() + 1, characters.cend(), isNameChar);
}

std::optional<QString> attribute(const QXmlStreamAttributes &attributes, const char *name)
{
    if (const std::optional<QStringView> value = attributeView(attributes, name))
        return value->toString();
    return std::nullopt;
}

template <class Record>
struct TextField
{
    const char *name;
    void (Record::*set)(const QString &);
};

// Stores the text in the field of that name; false when the block has none.
template <class Record, size_t N>
bool storeText(Record &record, const TextField<Record> (&fields)[N], QStringView name, const QString &text)
{
    for (const TextField<Record> &field : fields) {
        if (is(name, field.name)) {
            (record.*field.set)(text);
            return true;
        }
    }
    return false;
}

const TextField<XMLConfigParser> networkTexts[] = {
    {"name", &XMLConfigParser::setName},
    {"welcome_title", &XMLConfigParser::setWelcomeTitle},
    {"description", &XMLConfigParser::setDescription},
    {"licensee", &XMLConfigParser::setLicensee},
    {"refresh_url", &XMLConfigParser::setRefreshUrl},
    {"unsupported_os_message", &XMLConfigParser::setUnsupportedOsMessage},
    {"unsupported_os_url", &XMLConfigParser::setUnsupportedOsUrl},
    {"server_address", &XMLConfigParser::setServerAddress},
};

const TextField<XMLConfigParser> contactTexts[] = {
    {"message", &XMLConfigParser::setContactMessage},
    {"name", &XMLConfigParser::setContactName},
    {"email", &XMLConfigParser::setContactEmail},
    {"phone", &XMLConfigParser::setContactPhone},
    {"url", &XMLConfigParser::setContactUrl},
    {"im", &XMLConfigParser::setContactIm},
};

const TextField<NetworkItem> itemTexts[] = {
    {"name", &NetworkItem::setName},
    {"description", &NetworkItem::setDescription},
    {"validation_url", &NetworkItem::setValidationUrl},
    {"validation_grep", &NetworkItem::setValidationGrep},
    {"endpoint_url", &NetworkItem::setEndpointUrl},
    {"username_description", &NetworkItem::setUsernameDescription},
    {"default_username", &NetworkItem::setDefaultUsername},
    {"password_description", &NetworkItem::setPasswordDescription},
    {"default_password", &NetworkItem::setDefaultPassword},
    {"default_domain", &NetworkItem::setDefaultDomain},
    {"pre_credential_text", &NetworkItem::setPreCredentialText},
    {"pre_credential_link_name", &NetworkItem::setPreCredentialLinkName},
    {"pre_credential_link_url", &NetworkItem::setPreCredentialLinkUrl},
    {"pre_credential_regex", &NetworkItem::setPreCredentialRegex},
    {"pre_credential_replacement_regex", &NetworkItem::setPreCredentialReplacementRegex},
    {"pre_credential_suffix", &NetworkItem::setPreCredentialSuffix},
    {"authentication_assistance", &NetworkItem::setAuthenticationAssistance},
    {"ssid_conflict", &NetworkItem::setSsidConflict},
    {"message", &NetworkItem::setMessage},
    {"admin_info", &NetworkItem::setAdminInfo},
    {"registration_url", &NetworkItem::setRegistrationUrl},
    {"registration_behavior", &NetworkItem::setRegistrationBehavior},
    {"registration_cookie", &NetworkItem::setRegistrationCookie},
};

const TextField<ConfigProfile> profileTexts[] = {
    {"name", &ConfigProfile::setName},
    {"pre_transition_script", &ConfigProfile::setPreTransitionScript},
    {"post_transition_script", &ConfigProfile::setPostTransitionScript},
};

const TextField<ConfigSetting> settingTexts[] = {
    {"incorrect_text", &ConfigSetting::setIncorrectText},
    {"when_repaired_text", &ConfigSetting::setWhenRepairedText},
    {"required_value", &ConfigSetting::setRequiredValue},
    {"additional_value", &ConfigSetting::setAdditionalValue},
    {"unenforced_value", &ConfigSetting::setUnenforcedValue},
    {"help_link", &ConfigSetting::setHelpLink},
    {"install_text", &ConfigSetting::setInstallText},
    {"uninstall_text", &ConfigSetting::setUninstallText},
    {"uninstall_registry_title", &ConfigSetting::setUninstallRegistryTitle},
    {"install_cab_name", &ConfigSetting::setInstallCabName},
    {"install_arguments", &ConfigSetting::setInstallArguments},
};

// A present boolean attribute goes through the setter; an absent one leaves
// the record's default.
template <class Record>
void readBool(Record &record, void (Record::*set)(bool), const QXmlStreamAttributes &attributes,
              const char *name)
{
    if (const std::optional<QStringView> value = attributeView(attributes, name))
        (record.*set)(SaxParser::toBool(*value));
}

template <class Record>
void readText(Record &record, void (Record::*set)(const QString &), const QXmlStreamAttributes &attributes,
              const char *name)
{
    if (const std::optional<QString> value = attribute(attributes, name))
        (record.*set)(*value);
}

// False when the attribute is present but not a base-10 integer.
template <class Record>
bool readInt(Record &record, void (Record::*set)(int), const QXmlStreamAttributes &attributes,
             const char *name)
{
    const std::optional<QStringView> value = attributeView(attributes, name);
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

bool SaxParser::parse(QIODevice *input)
{
    QXmlStreamReader reader(input);
    bool rootStarted = false;
    while (!reader.atEnd()) {
        bool goOn = true;
        const QXmlStreamReader::TokenType token = reader.readNext();
        m_contentSpan.observe(reader);
        switch (token) {
        case QXmlStreamReader::StartElement:
            rootStarted = true;
            goOn = checkAttributeNames(reader.attributes()) && startElement(reader.name(), reader.attributes());
            break;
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
        if (!goOn) {
            fatalError(m_errorString, reader.lineNumber(), reader.columnNumber());
            return false;
        }
    }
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
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (!isXmlName(attribute.qualifiedName()))
            return fail(QT_TRANSLATE_NOOP("SaxParser", "Invalid XML name in an attribute."));
    }
    return true;
}

bool SaxParser::toBool(QStringView value)
{
    return value.toString().toUpper() == QLatin1String("TRUE") || value == QLatin1String("1");
}

bool SaxParser::fatalError(const QString &message, qint64 line, qint64 column)
{
    m_errorLine = line;
    m_errorColumn = column;
    m_errorString = QStringLiteral("Exception : \"%1\", at line %2, column %3.")
                        .arg(message, QString::number(line), QString::number(column));
    m_logger->log(m_errorString);
    qDebug().noquote() << m_errorString;
    return m_error;
}

bool SaxParser::fail(const char *message)
{
    m_errorString = QCoreApplication::translate("SaxParser", message);
    m_error = true;
    return false;
}

// A soft error is remembered but does not stop the parse; the next end tag in
// the network block is skipped instead.
bool SaxParser::softError(const char *message, QStringView name)
{
    m_errorString = QString::fromLatin1(message).arg(name);
    m_ignoreNextEnd = true;
    return true;
}

// The collecting buffer is reused from element to element, so what is stored
// is a copy of just the text (null when there is none, as the records expect
// of an absent text).
QString SaxParser::collectedText() const
{
    return m_text.isEmpty() ? QString() : QString(m_text.constData(), m_text.size());
}

bool SaxParser::characters(QStringView text)
{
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
    m_collectText = !(is(name, "contents") || is(name, "content") || is(name, "network"));

    if (is(name, "content")) {
        if (inContent || inNetwork || inNetworkItems || inOptions || inSections || inConditions)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "<content> tag found in invalid location!"));
        inContent = true;
        return true;
    }
    if (inNetwork || (is(name, "network") && inContent))
        return networkStart(name, attributes);
    return true; // the root, "checksum" and anything outside "content"
}

bool SaxParser::networkStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inNetwork) {
        inNetwork = true;
        return readNetworkAttributes(attributes);
    }
    if (is(name, "contact") || inContact)
        return contactStart();
    if (is(name, "network_items") || inNetworkItems)
        return itemsStart(name, attributes);
    if (is(name, "options") || inOptions)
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
    if (is(name, "network_item") || inNetworkItem)
        return itemStart(name, attributes);
    return softError("Unknown tag <%1> found in <network_items>!", name);
}

bool SaxParser::itemStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inNetworkItem) {
        inNetworkItem = true;
        m_networkItem = std::make_unique<NetworkItem>(m_logger);
        return readItemAttributes(attributes);
    }
    if (is(name, "message"))
        inMessage = true;
    if (is(name, "profiles") || inProfiles)
        return profilesStart(name, attributes);
    if (is(name, "options") || inOptions)
        return optionsStart(name, attributes);
    return true; // a text child of the item
}

bool SaxParser::profilesStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inProfiles) {
        inProfiles = true;
        return true;
    }
    if (is(name, "profile") || inProfile)
        return profileStart(name, attributes);
    if (is(name, "options") || inOptions)
        return optionsStart(name, attributes);
    return true;
}

bool SaxParser::profileStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inProfile) {
        inProfile = true;
        m_profile = std::make_unique<ConfigProfile>(m_logger);
        return readProfileAttributes(attributes);
    }
    if (is(name, "conditions") || inConditions)
        return conditionsStart(name, attributes);
    if (is(name, "sections") || inSections)
        return sectionsStart(name, attributes);
    if (is(name, "options") || inOptions)
        return optionsStart(name, attributes);
    return true; // a text child of the profile
}

bool SaxParser::conditionsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inConditions) {
        inConditions = true;
        return true;
    }
    if (is(name, "condition") || inCondition)
        return conditionStart(attributes);
    return softError("Unknown tag <%1> found in <conditions>!", name);
}

bool SaxParser::conditionStart(const QXmlStreamAttributes &attributes)
{
    if (inCondition)
        return true;
    inCondition = true;
    m_condition = std::make_unique<ConfigCondition>(m_logger, m_config->getReleaseFiles());
    const std::optional<QString> key = attribute(attributes, "key");
    if (!key)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <condition> tag that didn't contain an key!"));
    m_condition->setKey(*key);
    const std::optional<QString> op = attribute(attributes, "operator");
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
    if (is(name, "section") || inSection)
        return sectionStart(name, attributes);
    return softError("Unknown tag <%1> found in <sections>!", name);
}

bool SaxParser::sectionStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (inSection) {
        if (is(name, "setting") || inSetting)
            return settingStart(attributes);
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Unable to parse the attributes from the <section> node!"));
    }
    inSection = true;
    m_section = std::make_unique<ConfigSection>();
    const std::optional<QString> id = attribute(attributes, "id");
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <section> tag that didn't contain an id!"));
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
    m_setting = std::make_unique<ConfigSetting>();
    if (!readSettingAttributes(attributes))
        return false;
    m_setting->m_sectionId = m_sectionId;
    return true;
}

bool SaxParser::optionsStart(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (!inOptions) {
        inOptions = true;
        return true;
    }
    if (is(name, "option") || inOption)
        return optionStart(attributes);
    return softError("Unknown tag <%1> found in <options>!", name);
}

bool SaxParser::optionStart(const QXmlStreamAttributes &attributes)
{
    if (inOption)
        return true;
    inOption = true;
    m_option = std::make_unique<ConfigOption>();
    const std::optional<QString> id = attribute(attributes, "id");
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got an <option> tag that didn't contain an id!"));
    m_option->setId(*id);
    return true;
}

// ---- Attributes ------------------------------------------------------------

bool SaxParser::readNetworkAttributes(const QXmlStreamAttributes &attributes)
{
    readText(*m_config, &XMLConfigParser::setSubnets, attributes, "subnets");
    readText(*m_config, &XMLConfigParser::setVersion, attributes, "version");
    if (!readInt(*m_config, &XMLConfigParser::setGuiFlags, attributes, "gui_flags"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Unable to convert gui_flags attribute from a string to an integer!"));
    return true;
}

// Read in this order: the first attribute that does not convert names the error.
bool SaxParser::readItemAttributes(const QXmlStreamAttributes &attributes)
{
    NetworkItem &item = *m_networkItem;
    readBool(item, &NetworkItem::setIsDefault, attributes, "is_default");
    readBool(item, &NetworkItem::setIsHidden, attributes, "is_hidden");
    if (!readInt(item, &NetworkItem::setEnableRemoteUpload, attributes, "enable_remote_upload"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting enable_remote_upload to an integer.  Is it a number?"));
    readBool(item, &NetworkItem::setFixAutomatically, attributes, "fix_automatically");
    readBool(item, &NetworkItem::setForceNicSelection, attributes, "force_nic_selection");
    readText(item, &NetworkItem::setLoginStyle, attributes, "login_style");
    if (!readInt(item, &NetworkItem::setCompletionBehavior, attributes, "completion_behavior"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting completion_behavior to an integer.  Is it a number?"));
    readBool(item, &NetworkItem::setDisableDomain, attributes, "disable_domain");
    if (!readInt(item, &NetworkItem::setSubmitBehavior, attributes, "submit_behavior"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting submit_behavior to an integer.  Is it a number?"));
    if (!readInt(item, &NetworkItem::setPreCredentialCase, attributes, "pre_credential_case"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting pre_credential_case to an integer.  Is it a number?"));
    readText(item, &NetworkItem::setConflict, attributes, "conflict");
    if (!readInt(item, &NetworkItem::setDhcpWait, attributes, "dhcp_wait"))
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Failed converting dhcp_wait to an integer.  Is it a number?"));
    if (!readInt(item, &NetworkItem::setMigrationBehavior, attributes, "migration_behavior"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting migration_behavior to an integer.  Is it a number?"));
    return true;
}

bool SaxParser::readProfileAttributes(const QXmlStreamAttributes &attributes)
{
    ConfigProfile &profile = *m_profile;
    readBool(profile, &ConfigProfile::setPreRunas, attributes, "pre_runas");
    readBool(profile, &ConfigProfile::setPostRunas, attributes, "post_runas");
    if (!readInt(profile, &ConfigProfile::setShowPreCreds, attributes, "show_pre_creds"))
        return fail(QT_TRANSLATE_NOOP("SaxParser",
                                      "Failed converting show_pre_creds to an integer.  Is it a number?"));
    return true;
}

bool SaxParser::readSettingAttributes(const QXmlStreamAttributes &attributes)
{
    ConfigSetting &setting = *m_setting;
    const std::optional<QString> id = attribute(attributes, "id");
    if (!id)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Got a <setting> tag that didn't contain an id!"));
    setting.setId(*id);
    readBool(setting, &ConfigSetting::setEnforceAdditionalValue, attributes, "enforce_additional_value");
    readBool(setting, &ConfigSetting::setIsRequired, attributes, "is_required");
    readBool(setting, &ConfigSetting::setCanAutoFix, attributes, "can_auto_fix");
    setting.m_avOperator = attribute(attributes, "av_operator").value_or(QString());
    setting.m_avDatatype = attribute(attributes, "av_datatype").value_or(QString());
    return true;
}

// ---- End of an element ---------------------------------------------------

bool SaxParser::endElement(QStringView name)
{
    if (inMessage && !is(name, "message"))
        m_text.append(QLatin1String("</")).append(name).append(QLatin1Char('>'));

    if (is(name, "checksum")) {
        if (inContent)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "Found <checksum> block in invalid location!"));
        m_config->setChecksum(collectedText()); // a later checksum replaces an earlier one
        return true;
    }
    if (is(name, "content")) {
        if (!inContent || inNetwork || inContact || inProfiles || inNetworkItems || inConditions || inSections
            || inOptions)
            return fail(QT_TRANSLATE_NOOP("SaxParser", "</content> was found in an invalid location!"));
        inContent = false; // a later "content" block fills the same document
        return true;
    }
    if (inNetwork || (is(name, "network") && inContent))
        return networkEnd(name);
    return true;
}

bool SaxParser::networkEnd(QStringView name)
{
    if (m_ignoreNextEnd) {
        m_ignoreNextEnd = false;
        return true;
    }
    if (!inNetwork)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Somehow we managed to get in to the <network> block parser "
                                                   "(end) without inNetwork being true!?  This shouldn't happen!"));
    if (is(name, "network")) {
        inNetwork = false;
        return true;
    }
    if (is(name, "contact") || inContact)
        return contactEnd(name);
    if (is(name, "network_items") || inNetworkItems)
        return itemsEnd(name);
    if (is(name, "options") || inOptions)
        return optionsEnd(name);
    storeNetworkText(name);
    return true;
}

bool SaxParser::contactEnd(QStringView name)
{
    if (!inContact)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <contact> (end) parser without "
                                                   "inContact being true!?  This should be impossible!"));
    if (is(name, "contact"))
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
    if (is(name, "network_items")) {
        inNetworkItems = false;
        return true;
    }
    return itemEnd(name);
}

bool SaxParser::itemEnd(QStringView name)
{
    if (!inNetworkItem)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <network_item> (end) parser without "
                                                   "inNetworkItem being true!?  This should be impossible!"));
    if (is(name, "network_item")) {
        m_config->addNetworkItem(std::move(*m_networkItem));
        m_networkItem.reset();
        inNetworkItem = false;
        return true;
    }
    if (is(name, "message"))
        inMessage = false;
    if (is(name, "profiles") || inProfiles)
        return profilesEnd(name);
    if (is(name, "options") || inOptions)
        return optionsEnd(name);
    storeItemText(name);
    return true;
}

bool SaxParser::profilesEnd(QStringView name)
{
    if (!inProfiles)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <profiles> (end) parser without "
                                                   "inProfiles being true!?  This should be impossible!"));
    if (is(name, "profiles")) {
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
    if (is(name, "profile")) {
        m_networkItem->addProfile(std::move(*m_profile));
        m_profile.reset();
        inProfile = false;
        return true;
    }
    if (is(name, "conditions") || inConditions)
        return conditionsEnd(name);
    if (is(name, "sections") || inSections)
        return sectionsEnd(name);
    if (is(name, "options") || inOptions)
        return optionsEnd(name);
    storeProfileText(name);
    return true;
}

bool SaxParser::conditionsEnd(QStringView name)
{
    if (!inConditions)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <conditions> (end) parser without "
                                                   "inConditions being true!?  This should be impossible!"));
    if (is(name, "conditions")) {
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
    if (!is(name, "condition"))
        return softError("Got an unknown tag <%1> in the <conditions> block!", name);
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
    if (is(name, "sections")) {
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
    if (is(name, "section")) {
        m_profile->addSection(std::move(*m_section));
        m_section.reset();
        inSection = false;
        return true;
    }
    if (is(name, "setting") || inSetting)
        return settingEnd(name);
    return softError("Got an unknown tag <%1> in the <section> block!", name);
}

bool SaxParser::settingEnd(QStringView name)
{
    if (!inSetting)
        return fail(QT_TRANSLATE_NOOP("SaxParser", "Managed to get to the <setting> (end) parser without "
                                                   "inSetting being true!?  This should be impossible!"));
    if (is(name, "setting")) {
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
    if (is(name, "options")) {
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
    if (!is(name, "option"))
        return softError("Got an unknown tag <%1> in the <option> block!", name);
    m_option->setValue(collectedText());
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
    if (!storeText(*m_config, networkTexts, name, collectedText()))
        logUnknownTag(name, "network");
}

void SaxParser::storeContactText(QStringView name)
{
    if (!storeText(*m_config, contactTexts, name, collectedText()))
        logUnknownTag(name, "contact");
}

// Inner elements of a message that are not item texts are part of its markup.
void SaxParser::storeItemText(QStringView name)
{
    if (!storeText(*m_networkItem, itemTexts, name, collectedText()) && !inMessage)
        logUnknownTag(name, "network_item");
}

void SaxParser::storeProfileText(QStringView name)
{
    if (!storeText(*m_profile, profileTexts, name, collectedText()))
        logUnknownTag(name, "profile");
}

void SaxParser::storeSettingText(QStringView name)
{
    if (!storeText(*m_setting, settingTexts, name, collectedText()))
        logUnknownTag(name, "setting");
}

void SaxParser::logUnknownTag(QStringView name, const char *block)
{
    m_logger->log(QStringLiteral("Unknown tag <%1> found in <%2> block!").arg(name, QLatin1String(block)));
}
