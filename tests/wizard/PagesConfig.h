/*
 * Builds a signed XML configuration as one string and loads it through the wizard's parser. A test
 * changes fields of Campus and passes it to load, which has text() assemble the document, writes
 * it to a file and gives the parser that path. text() joins four network items, fills the second
 * from Campus, and signs once everything is in place.
 */
#pragma once

// The configuration the page tests load: a hidden kiosk network with preset
// credentials, two visible Wi-Fi networks (the first with a message) and a
// wired network no profile of this machine fits. Tests vary the texts of the
// first visible network.

#include "core/config/XMLConfigParser.h"
#include "support/ConfigSigner.h"

#include <QFile>
#include <QString>

namespace PagesConfig {

// Indexes of the network items in the document.
constexpr int Kiosk = 0;
// The numbers follow the order in which text() appends the items, so an item inserted there shifts
// the ones after it.
constexpr int CampusSecure = 1;
constexpr int CampusDirect = 2;
constexpr int LabNetwork = 3;

// The clear text; text() puts the scrambled form into the document.
const char *const KioskPassword = "Kiosk-Setup-2291";

// Texts of "Campus Secure".
struct Campus
{
    // Holds markup on purpose. Its angle brackets are escaped on the way into the XML, so a reader
    // gets the tags back as text and not as child elements.
    QString message = QStringLiteral("Before you continue:<br/><b>Save your work.</b>");
    int showPreCreds = 1;
    QString regex = QStringLiteral("[a-z0-9.@-]+");
    QString replacementRule;
    QString suffix;
    // Written as an attribute, like completion, so it is in the document even when 0.
    int letterCase = 0;
    QString defaultUserName;
    QString linkUrl = QStringLiteral("https://accounts.example.edu/reset");
    // The ${USER_NAME} marker goes into the document as it stands. An empty text drops the whole
    // options block of the item, not just the option.
    QString userNameError = QStringLiteral("No account ${USER_NAME} here: use your university ID.");
    int completion = 1;
};

// HTML escaping replaces the angle brackets, the ampersand and the double quote, and XML
// predefines the entities used for them, so the result also fits XML text.
inline QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The one condition is TYPE equal to 2; the number passed in becomes the show_pre_creds attribute,
// 0 for the kiosk item and 1 for the guest one.
inline QString wifiProfile(int showPreCreds)
{
    return QStringLiteral("<profiles><profile show_pre_creds=\"%1\"><name>Wireless</name><conditions>"
                          "<condition key=\"TYPE\" operator=\"EQ\">2</condition></conditions></profile></profiles>")
        .arg(showPreCreds);
}

inline QString text(const Campus &campus = Campus())
{
    // An empty value gives no element at all rather than an empty one, so by default the
    // replacement rule, the suffix and the default username are absent. Name and value go into a
    // single arg call, which replaces in one pass: a "%1" inside a value is not taken for a
    // placeholder.
    const auto element = [](const char *name, const QString &value) {
        return value.isEmpty() ? QString()
                               : QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), escaped(value));
    };
    QString items;
    items += QStringLiteral("<network_item is_hidden=\"true\" enable_remote_upload=\"0\">"
                            "<name>Kiosk Network</name>"
                            "<description>Network of the public kiosks (set up by staff only).</description>"
                            "<default_username>kiosk01</default_username><default_password>") +
             scramblePassword(QString::fromLatin1(KioskPassword)) + QStringLiteral("</default_password>") +
             wifiProfile(0) + QStringLiteral("</network_item>");
    // The two numbers are filled in before the Campus texts are joined on, so a percent sign in
    // those texts cannot be mistaken for a placeholder. The defaults give a pre_credential_case of
    // 0 and a completion_behavior of 1.
    items += QStringLiteral("<network_item is_hidden=\"false\" enable_remote_upload=\"0\" pre_credential_case=\"%1\" "
                            "completion_behavior=\"%2\">")
                 .arg(campus.letterCase)
                 .arg(campus.completion) +
             QStringLiteral("<name>Campus Secure</name>"
                            "<description>Secure wireless network for students and staff.  It reaches every "
                            "building of the campus, the library and the residence halls.</description>") +
             element("message", campus.message) + element("username_description", QStringLiteral("University ID")) +
             element("password_description", QStringLiteral("Passphrase")) +
             element("pre_credential_text", QStringLiteral("Sign in to ${SSID} with your university account.")) +
             element("pre_credential_link_name", QStringLiteral("Forgot your password?")) +
             element("pre_credential_link_url", campus.linkUrl) + element("pre_credential_regex", campus.regex) +
             element("pre_credential_replacement_regex", campus.replacementRule) +
             element("pre_credential_suffix", campus.suffix) + element("default_username", campus.defaultUserName) +
             wifiProfile(campus.showPreCreds) +
             (campus.userNameError.isEmpty()
                  ? QString()
                  : QStringLiteral("<options><option id=\"414\">") + escaped(campus.userNameError) +
                        QStringLiteral("</option></options>")) +
             QStringLiteral("</network_item>");
    // Presets a username but, unlike the kiosk item, no password.
    items += QStringLiteral("<network_item is_hidden=\"false\" enable_remote_upload=\"0\">"
                            "<name>Campus Direct</name><description>Wireless access for guests.</description>"
                            "<default_username>campus-guest</default_username>") +
             wifiProfile(1) + QStringLiteral("</network_item>");
    // Spells out its own profile because wifiProfile writes TYPE 2, while this one asks for TYPE 1
    // and for Windows as the OS.
    items += QStringLiteral("<network_item is_hidden=\"false\" enable_remote_upload=\"0\">"
                            "<name>Lab Network</name><description>Wired access in the laboratories.</description>"
                            "<profiles><profile show_pre_creds=\"1\"><name>Windows wired</name><conditions>"
                            "<condition key=\"OS\" operator=\"EQ\">Windows</condition>"
                            "<condition key=\"TYPE\" operator=\"EQ\">1</condition></conditions></profile></profiles>"
                            "</network_item>");

    return signConfiguration(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contents><content>"
                       "<network subnets=\"10.20.0.0/16\" version=\"5.0\" gui_flags=\"0\">"
                       "<name>Example University</name>"
                       "<welcome_title>Example University Network Setup</welcome_title>"
                       "<network_items>") +
        items +
        QStringLiteral("</network_items><options><option id=\"400\">This configuration cannot be used on this "
                       "computer.  Please contact the help desk.</option></options></network></content></contents>\n"));
}

// Writes the configuration to the path and reads it into the parser.
inline bool load(XMLConfigParser *parser, const QString &path, const Campus &campus = Campus())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text(campus).toUtf8()) <= 0)
        return false;
    // Closing flushes the buffered text, so the parser, which opens the path by name, finds the
    // whole document. A false result can mean a failed write as well as a failed parse.
    file.close();
    return parser->parse(path);
}

} // namespace PagesConfig
