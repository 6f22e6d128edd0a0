#pragma once

#include "core/ConfigContentSpan.h"
#include "core/config/ConfigCondition.h"
#include "core/config/ConfigOption.h"
#include "core/config/ConfigProfile.h"
#include "core/config/ConfigSection.h"
#include "core/config/ConfigSetting.h"
#include "core/config/NetworkItem.h"
#include "core/config/TextPool.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <optional>

class Logger;
class QIODevice;
class XMLConfigParser;

// Reads "network_config.xml" into an XMLConfigParser. It follows the element
// tree with one flag per open block, builds a record per element and moves it
// to its owner when the element ends. The XML reader's events are fed to
// startElement, endElement and characters; a false answer, or an error of the
// reader itself, ends the parse through fatalError.
//
// The reader resolves no external entity and loads no DTD: only the bytes
// given are read.
class SaxParser
{
public:
    SaxParser(XMLConfigParser *config, Logger *logger);
    ~SaxParser();
    SaxParser(const SaxParser &) = delete;
    SaxParser &operator=(const SaxParser &) = delete;

    // Reads the whole input; false after a fatal error (already logged).
    bool parse(QIODevice *input);

    bool startElement(QStringView name, const QXmlStreamAttributes &attributes);
    bool endElement(QStringView name);
    bool characters(QStringView text);
    // Turns the error into the "Exception : ..." text and logs it.
    bool fatalError(const QString &message, qint64 line, qint64 column);
    QString errorString() const { return m_errorString; }
    // Where the fatal error was found, as the reader counts (0 before one).
    qint64 errorLine() const { return m_errorLine; }
    qint64 errorColumn() const { return m_errorColumn; }
    // Where the reader found the content element, for the checksum.
    const ConfigContentSpan &contentSpan() const { return m_contentSpan; }

    // True for "1" and for "true" in any mix of cases; everything else is false.
    static bool toBool(QStringView value);

private:
    bool checkAttributeNames(const QXmlStreamAttributes &attributes);
    // Start rules, each for the block of its element.
    bool networkStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool contactStart();
    bool itemsStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool itemStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool profilesStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool profileStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool conditionsStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool conditionStart(const QXmlStreamAttributes &attributes);
    bool sectionsStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool sectionStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool settingStart(const QXmlStreamAttributes &attributes);
    bool optionsStart(QStringView name, const QXmlStreamAttributes &attributes);
    bool optionStart(const QXmlStreamAttributes &attributes);

    // End rules.
    bool networkEnd(QStringView name);
    bool contactEnd(QStringView name);
    bool itemsEnd(QStringView name);
    bool itemEnd(QStringView name);
    bool profilesEnd(QStringView name);
    bool profileEnd(QStringView name);
    bool conditionsEnd(QStringView name);
    bool conditionEnd(QStringView name);
    bool sectionsEnd(QStringView name);
    bool sectionEnd(QStringView name);
    bool settingEnd(QStringView name);
    bool optionsEnd(QStringView name);
    bool optionEnd(QStringView name);

    // Attribute readers of the elements that carry attributes.
    bool readNetworkAttributes(const QXmlStreamAttributes &attributes);
    bool readItemAttributes(const QXmlStreamAttributes &attributes);
    bool readProfileAttributes(const QXmlStreamAttributes &attributes);
    bool readSettingAttributes(const QXmlStreamAttributes &attributes);

    // Text children of the blocks that have them.
    void storeNetworkText(QStringView name);
    void storeContactText(QStringView name);
    void storeItemText(QStringView name);
    void storeProfileText(QStringView name);
    void storeSettingText(QStringView name);
    void logUnknownTag(QStringView name, const char *block);

    QString collectedText();
    bool fail(const char *message);
    bool softError(const char *message, QStringView name);

    XMLConfigParser *m_config;

    bool inContent = false;
    bool inNetwork = false;
    bool inContact = false;
    bool inNetworkItems = false;
    bool inNetworkItem = false;
    bool inProfiles = false;
    bool inProfile = false;
    bool inConditions = false;
    bool inCondition = false;
    bool inSections = false;
    bool inSection = false;
    bool inOptions = false;
    bool inOption = false;
    bool inSetting = false;
    bool inMessage = false; // inside an item's "message": markup is kept

    bool m_collectText = false;
    bool m_error = false;
    bool m_ignoreNextEnd = false;
    QString m_text;
    TextPool m_pool; // the stored texts, shared where they repeat
    QString m_errorString;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;

    // The records under construction; each exists exactly while its block flag
    // is set.
    std::optional<ConfigProfile> m_profile;
    std::optional<ConfigOption> m_option;
    std::optional<ConfigSection> m_section;
    std::optional<ConfigSetting> m_setting;
    std::optional<NetworkItem> m_networkItem;
    std::optional<ConfigCondition> m_condition;

    int m_sectionId = -1;
    ConfigContentSpan m_contentSpan;
    Logger *m_logger;
};
