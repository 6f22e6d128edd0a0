/*
 * Feeds small XML configurations to the SAX parser and checks what comes out: the ok flag, the
 * values stored in the parsed document and the lines logged on the way. A test builds one
 * ParsedConfig from bytes, which parses them, and then reads ok, document and logLines() from it.
 * The configWith helpers place a fragment at a given depth, so a case spells out just the part it
 * is about. Each test makes its own ParsedConfig and shares no parser state with the others. Cases
 * that differ only in input and expectation are rows of a data table.
 */
#include "core/config/SaxParser.h"
#include "support/ParsedConfig.h"

#include <QtTest>

namespace {

// Compared as a whole line, and expected last in the log after every kind of failed parse tested
// here.
const QString parseFailed = QStringLiteral("Unable to parse the configuration.");

// The exception line of a fatal error, without the position the XML library
// reports (its own numbering is not ours to check).
bool hasExceptionLine(const QStringList &lines, const QString &message)
{
    // The closing quote follows the message directly, so a longer message that merely begins with
    // the same words does not match.
    const QString start = QStringLiteral("Exception : \"%1\", at line ").arg(message);
    for (const QString &line : lines) {
        if (line.startsWith(start) && line.contains(QStringLiteral(", column ")) && line.endsWith('.'))
            return true;
    }
    // An empty log also ends here, so a parse that logged nothing counts as a mismatch.
    return false;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the suffix, which then runs once per
// row.
class TestSaxParser : public QObject
{
    Q_OBJECT

private slots:
    // Every rule that stops the parse: the handler's message reaches the log
    // inside the exception line, followed by the document's failure line.
    void fatalRules_data()
    {
        // Column names and types must agree with the QFETCH calls in fatalRules. A bare string
        // literal is stored as a QString, which suits the message column, but XML must arrive as a
        // QByteArray.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");

        // The element name is a known one; its position inside the network block is what makes it
        // fatal.
        QTest::newRow("content inside network")
            << configWithNetwork("<content/>") << "<content> tag found in invalid location!";
        QTest::newRow("checksum inside content")
            << configWithNetwork("<checksum>abc</checksum>") << "Found <checksum> block in invalid location!";
        // The child is settings, not setting. Unlike an unknown element in the surrounding
        // sections list, it stops the parse.
        QTest::newRow("element directly in section")
            << configWithProfile("<sections><section id=\"1\"><settings/></section></sections>")
            << "Unable to parse the attributes from the <section> node!";
        QTest::newRow("option without id")
            << configWithNetwork("<options><option>x</option></options>")
            << "Got an <option> tag that didn't contain an id!";
        QTest::newRow("section without id")
            << configWithProfile("<sections><section/></sections>")
            << "Got an <section> tag that didn't contain an id!";
        // Another valid attribute is present, so the row shows that it is the id that is required
        // and not just some attribute.
        QTest::newRow("setting without id")
            << configWithProfile("<sections><section id=\"1\"><setting is_required=\"true\"/></section></sections>")
            << "Got a <setting> tag that didn't contain an id!";
        // This row and the next leave out one attribute each, which ties each message to its own
        // missing attribute.
        QTest::newRow("condition without key")
            << configWithProfile("<conditions><condition operator=\"EQ\">2</condition></conditions>")
            << "Got an <condition> tag that didn't contain an key!";
        QTest::newRow("condition without operator")
            << configWithProfile("<conditions><condition key=\"TYPE\">2</condition></conditions>")
            << "Got an <condition> tag that didn't contain an operator!";
        // The bad attribute sits on the network element itself, so the document is written in full
        // instead of passing a fragment to go inside it.
        QTest::newRow("gui_flags")
            << QByteArray("<contents><content><network gui_flags=\"x\"/></content></contents>")
            << "Unable to convert gui_flags attribute from a string to an integer!";
        // These attributes share one message pattern, so the attribute name serves as row name,
        // XML attribute and message argument. For dhcp_wait the input is a network_item with
        // dhcp_wait="four", and the message starts with "Failed converting dhcp_wait".
        for (const char *attribute : {"enable_remote_upload", "completion_behavior", "submit_behavior",
                                      "pre_credential_case", "dhcp_wait", "migration_behavior"}) {
            QTest::newRow(attribute)
                << configWithItems(QByteArray("<network_item ") + attribute + "=\"four\"/>")
                << QStringLiteral("Failed converting %1 to an integer.  Is it a number?").arg(attribute);
        }
        // Attributes are read in a fixed order: the first bad one names the error.
        QTest::newRow("first bad attribute wins")
            << configWithItems("<network_item migration_behavior=\"a\" completion_behavior=\"b\"/>")
            << "Failed converting completion_behavior to an integer.  Is it a number?";
        // An empty value is an error, not zero and not the same as leaving the attribute out.
        QTest::newRow("show_pre_creds empty")
            << configWithItems("<network_item><profiles><profile show_pre_creds=\"\"/></profiles></network_item>")
            << "Failed converting show_pre_creds to an integer.  Is it a number?";
        // No profile is ever opened around these options, yet the parse reaches the end handling
        // of one. The two literals join into one message, including the double space after the
        // question mark.
        QTest::newRow("options directly in profiles")
            << configWithItems("<network_item><profiles><options><option id=\"1\">v</option></options>"
                               "</profiles></network_item>")
            << "Managed to get to the <profile> (end) parser without inProfile being true!?  "
               "This should be impossible!";
        // A childless unknown element is skipped in this same list, as
        // unknownElementsInListsVanish shows. A single child is enough to make it fatal.
        QTest::newRow("unknown element with a child in network_items")
            << configWithItems("<group><note/></group>")
            << "Managed to get to the <network_item> (end) parser without inNetworkItem being true!?  "
               "This should be impossible!";
        // The nested network ends before the one around it, so the document contains two network
        // ends, and inNetwork is no longer true at one of them.
        QTest::newRow("network closed twice")
            << configWithItems("<network_item><network/></network_item>")
            << "Somehow we managed to get in to the <network> block parser (end) without inNetwork being "
               "true!?  This shouldn't happen!";
    }

    void fatalRules()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        ParsedConfig parsed(xml);
        QVERIFY(!parsed.ok);
        const QStringList lines = parsed.logLines();
        // Passes the whole log as the failure text, so a changed message can be read directly from
        // the test output.
        QVERIFY2(hasExceptionLine(lines, message), qPrintable(lines.join('\n')));
        // last() needs a non-empty list. The check above guarantees that, since it fails and
        // leaves the function when the log is empty.
        QCOMPARE(lines.last(), parseFailed);
    }

    // Errors of the XML reader itself take the same path; their wording is the
    // library's, so only the shape of the lines is checked.
    void readerErrors_data()
    {
        // No message column is needed: every row expects the same two-line log.
        QTest::addColumn<QByteArray>("xml");
        // This row and the next have no root element, once with no bytes at all and once with
        // whitespace only.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("blank file") << QByteArray("  \n");
        QTest::newRow("unclosed element") << QByteArray("<contents><content>");
        // The outer end tag arrives while the inner element is still open.
        QTest::newRow("mismatched tags") << QByteArray("<contents><content></contents>");
        // After the root element XML allows whitespace, comments and processing instructions, but
        // no text.
        QTest::newRow("text after root") << QByteArray("<contents/>trailing");
        // XML predefines only amp, lt, gt, apos and quot; any other entity name needs a
        // declaration.
        QTest::newRow("undeclared entity") << configWithNetwork("<name>&nope;</name>");
        // The length must be given because the first byte is zero. Without it the array would end
        // there and repeat the empty row.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4);
    }

    void readerErrors()
    {
        QFETCH(QByteArray, xml);
        ParsedConfig parsed(xml);
        QVERIFY(!parsed.ok);
        const QStringList lines = parsed.logLines();
        // Exactly two lines also means that no other message came before the exception. The size
        // is checked first because the lines are then read by index.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("Exception : \""));
        QVERIFY(lines[0].contains("\", at line "));
        QCOMPARE(lines[1], parseFailed);
    }

    // The section-id failure logs its own line and leaves the error text as it
    // was: here the text of the soft error met just before.
    void sectionIdNotANumber()
    {
        // The stray element comes first so that there is an older error text to be left over when
        // the id "one" fails to convert.
        ParsedConfig parsed(configWithProfile("<sections><stray/><section id=\"one\"/></sections>"));
        QVERIFY(!parsed.ok);
        const QStringList lines = parsed.logLines();
        // The order is the section id line, the exception line quoting the stray element, then the
        // failure line. The stray element adds no line of its own.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("Unable to parse section id."));
        // The search covers the whole list, but the first and last lines are pinned by exact
        // comparison, so only the middle one can match.
        QVERIFY(hasExceptionLine(lines, "Unknown tag <stray> found in <sections>!"));
        QCOMPARE(lines[2], parseFailed);
    }

    // An unknown element in a list block is skipped with its own end tag and
    // leaves no trace; the parse goes on.
    void unknownElementsInListsVanish()
    {
        // An unknown element opens each of the four kinds of list, with a valid entry after it. If
        // skipping consumed one end tag too many, the entry behind it would be lost and the counts
        // below would drop.
        ParsedConfig parsed(configWithNetwork(
            "<network_items><spare/><network_item><name>A</name><profiles><profile>"
            "<conditions><note/><condition key=\"TYPE\" operator=\"EQ\">2</condition></conditions>"
            "<sections><spare/><section id=\"1\"><setting id=\"40038\"/></section></sections>"
            "</profile></profiles></network_item><network_item><name>B</name></network_item>"
            "</network_items><options><extra/><option id=\"400\">Bad</option></options>"));
        QVERIFY(parsed.ok);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(parsed.document.getNetworkItemNames(), (QStringList{"A", "B"}));
        const ConfigProfile profile = parsed.document.getNetworkItem(0).getProfile(0);
        QCOMPARE(profile.getConditionCount(), 1);
        QCOMPARE(profile.getSectionCount(), 1);
        QCOMPARE(parsed.document.getOptionValue("400"), QString("Bad"));
        // Silence is part of the rule for lists; unknown children of the other blocks are logged,
        // as unknownTextChildrenAreLogged checks.
        QVERIFY(parsed.logLines().isEmpty());
    }

    // An element inside an option or condition swallows the end tag of its
    // owner: the record is never stored.
    void markupInsideOptionOrCondition()
    {
        ParsedConfig parsed(configWithProfile(
            "<conditions><condition key=\"OS\" operator=\"EQ\">ubuntu<b>!</b></condition></conditions>"
            "<options><option id=\"300\">Hello <b>you</b></option></options>"));
        // Losing the two records is not an error: the parse still succeeds.
        QVERIFY(parsed.ok);
        const ConfigProfile profile = parsed.document.getNetworkItem(0).getProfile(0);
        QCOMPARE(profile.getConditionCount(), 0);
        // A null and an empty QString compare equal, so this expects no text under that id.
        QCOMPARE(profile.getOptionValue("300"), QString());
    }

    // Unlike list blocks, these blocks report an unknown child by name, yet the parse goes on and
    // succeeds.
    void unknownTextChildrenAreLogged()
    {
        ParsedConfig parsed(configWithNetwork(
            "<motto>x</motto><contact><fax>1</fax></contact><network_items><network_item><colour>red</colour>"
            "<profiles><profile><owner>me</owner><sections><section id=\"1\"><setting id=\"40038\">"
            "<hint>h</hint></setting></section></sections></profile></profiles></network_item></network_items>"));
        QVERIFY(parsed.ok);
        // Comparing the full list fixes the order, which follows the document, and rules out extra
        // lines. Each message names the innermost open block: fax is reported for contact, not for
        // network.
        QCOMPARE(parsed.logLines(), (QStringList{"Unknown tag <motto> found in <network> block!",
                                                 "Unknown tag <fax> found in <contact> block!",
                                                 "Unknown tag <colour> found in <network_item> block!",
                                                 "Unknown tag <owner> found in <profile> block!",
                                                 "Unknown tag <hint> found in <setting> block!"}));
    }

    // The item's message keeps its inner markup (names only); the contact's
    // message keeps only the text after its last inner start tag.
    void messageMarkup()
    {
        ParsedConfig parsed(configWithNetwork(
            "<contact><message>Call <b>us</b> today</message><name>Help Desk</name></contact>"
            "<network_items><network_item>"
            "<message>Read <b>this</b>.<br/>Then <a href=\"https://example.edu/help\">click</a>.</message>"
            "</network_item></network_items>"));
        QVERIFY(parsed.ok);
        // The empty br element comes back as a start and an end tag, and the link loses its href
        // because attributes are not kept.
        QCOMPARE(parsed.document.getNetworkItem(0).getMessage(),
                 QString("Read <b>this</b>.<br></br>Then <a>click</a>."));
        // Collected text restarts at the inner start tag: "Call " is dropped, then "us" and "
        // today" are joined.
        QCOMPARE(parsed.document.getContactMessage(), QString("us today"));
        QCOMPARE(parsed.document.getContactName(), QString("Help Desk"));
        // Only the markup in the contact's message is logged. The tags b, br and a in the item's
        // message are accepted without a line.
        QCOMPARE(parsed.logLines(), QStringList{"Unknown tag <b> found in <contact> block!"});
    }

    // Texts are taken as written: whitespace, entities and CDATA included.
    void textsKeepWhitespace()
    {
        ParsedConfig parsed(configWithItems(
            "<network_item><name>  Campus\n Wi-Fi </name><description>A &amp; B &lt;ok&gt;</description>"
            "<validation_grep><![CDATA[<title>Welcome</title>]]></validation_grep>"
            "<pre_credential_suffix>@a.edu;;@b.edu</pre_credential_suffix>"
            "<registration_behavior>1</registration_behavior></network_item>"));
        QVERIFY(parsed.ok);
        const NetworkItem item = parsed.document.getNetworkItem(0);
        QCOMPARE(item.getName(), QString("  Campus\n Wi-Fi "));
        QCOMPARE(item.getDescription(), QString("A & B <ok>"));
        // Inside CDATA the title tags are plain characters, so they reach the value instead of
        // being handled as an unknown element.
        QCOMPARE(item.getValidationGrep(), QString("<title>Welcome</title>"));
        // The text is split at every semicolon and empty parts are kept, so two in a row give an
        // empty middle entry.
        QCOMPARE(item.getPreCredentialSuffix(), (QStringList{"@a.edu", "", "@b.edu"}));
        QCOMPARE(item.getRegistrationBehavior(), 1);
    }

    void booleans_data()
    {
        // Only "1" and "true" in any letter case give true. Everything else is false without an
        // error, in contrast to the integer attributes, and blanks are not trimmed.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("result");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("mixed case") << "tRuE" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("blank before") << " true" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void booleans()
    {
        QFETCH(QString, value);
        QTEST(SaxParser::toBool(value), "result");
        // Runs the same value through a real attribute, to show that the parser applies the same
        // conversion. It is inserted unescaped, which works because no row contains XML special
        // characters.
        ParsedConfig parsed(configWithItems("<network_item is_hidden=\"" + value.toUtf8() + "\"/>"));
        QVERIFY(parsed.ok);
        QTEST(parsed.document.getNetworkItem(0).getIsHidden(), "result");
    }

    void itemAttributesAndDefaults()
    {
        // The first item sets its attributes and adds an unknown one, which does not stop the
        // parse. The second item sets none and shows the defaults.
        ParsedConfig parsed(configWithItems(
            "<network_item is_default=\"true\" enable_remote_upload=\"7\" fix_automatically=\"false\" "
            "force_nic_selection=\"1\" login_style=\"web\" completion_behavior=\"4\" disable_domain=\"no\" "
            "submit_behavior=\"2\" pre_credential_case=\"1\" conflict=\"1\" dhcp_wait=\"30\" "
            "migration_behavior=\"2\" unknown=\"ignored\"/><network_item/>"));
        QVERIFY(parsed.ok);
        const NetworkItem item = parsed.document.getNetworkItem(0);
        QVERIFY(item.getIsDefault());
        QCOMPARE(item.getEnableRemoteUpload(), 7);
        QVERIFY(!item.getFixAutomatically());
        QVERIFY(item.getForceNicSelection());
        QCOMPARE(item.getLoginStyle(), QString("web"));
        QCOMPARE(item.getCompletionBehavior(), 4);
        QVERIFY(!item.getDisableDomain());
        QCOMPARE(item.getSubmitBehavior(), 2);
        QCOMPARE(item.getPreCredentialCase(), 1);
        // Conflict stays a string, unlike the integer attributes around it.
        QCOMPARE(item.getConflict(), QString("1"));
        QCOMPARE(item.getDhcpWait(), 30);
        QCOMPARE(item.getMigrationBehavior(), 2);

        // This item follows a fully configured one, so the values 1, "0" and true also show that
        // 4, "1" and false were not carried over.
        const NetworkItem plain = parsed.document.getNetworkItem(1);
        QCOMPARE(plain.getCompletionBehavior(), 1);
        QCOMPARE(plain.getConflict(), QString("0"));
        QVERIFY(plain.getFixAutomatically());
    }

    // Options go to the innermost open owner.
    void optionOwners()
    {
        // Id 300 appears in both the item and the profile with different texts, so storing it with
        // the wrong owner would change a result below.
        ParsedConfig parsed(configWithNetwork(
            "<options><option id=\"334\">20</option></options><network_items><network_item>"
            "<options><option id=\"300\">Item welcome</option></options><profiles><profile>"
            "<options><option id=\"300\">Profile welcome</option></options></profile></profiles>"
            "</network_item></network_items>"));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.document.getOptionValue("334"), QString("20"));
        // Lookups stay with their owner: the network does not see the item's option, and the item
        // does not fall back to the network's 334.
        QCOMPARE(parsed.document.getOptionValue("300"), QString());
        const NetworkItem item = parsed.document.getNetworkItem(0);
        QCOMPARE(item.getOptionValue("300"), QString("Item welcome"));
        QCOMPARE(item.getOptionValue("334"), QString());
        QCOMPARE(item.getProfile(0).getOptionValue("300"), QString("Profile welcome"));
    }

    // The whole tree of a profile: attributes, texts, conditions, section numbers.
    void profileTree()
    {
        ParsedConfig parsed(configWithProfile(
            "<name>Wireless</name><pre_transition_script>echo pre</pre_transition_script>"
            "<post_transition_script>echo post</post_transition_script>"
            "<conditions><condition key=\"VERSION\" operator=\"GE\">11.10</condition></conditions>"
            "<sections><section id=\"3\"><setting id=\"80004\" is_required=\"true\" can_auto_fix=\"true\" "
            "av_operator=\"EQ\" av_datatype=\"string\"><incorrect_text>Start it</incorrect_text>"
            "<required_value>1</required_value><additional_value>nm-applet</additional_value>"
            "<unenforced_value>u</unenforced_value><when_repaired_text>ok</when_repaired_text>"
            "</setting></section></sections>"));
        QVERIFY(parsed.ok);
        ConfigProfile profile = parsed.document.getNetworkItem(0).getProfile(0);
        QCOMPARE(profile.getName(), QString("Wireless"));
        QCOMPARE(profile.getPreTransitionScript(), QString("echo pre"));
        QCOMPARE(profile.getPostTransitionScript(), QString("echo post"));
        const ConfigCondition condition = profile.getCondition(0);
        QCOMPARE(condition.getKey(), QString("VERSION"));
        QCOMPARE(condition.getOperator(), QString("GE"));
        // The value is kept as text. Read as a number, 11.10 would become 11.1 and could not be
        // told apart from another version.
        QCOMPARE(condition.getValue(), QString("11.10"));

        ConfigSection section = profile.getNextSection();
        // The id is text here, while the two calls below take the same section number as an
        // integer.
        QCOMPARE(section.getId(), QString("3"));
        QCOMPARE(section.countSettings(3), 1);
        const ConfigSetting setting = section.getNextSetting(3);
        QCOMPARE(setting.getId(), QString("80004"));
        QVERIFY(setting.getIsRequired());
        QCOMPARE(setting.getIncorrectText(), QString("Start it"));
        QCOMPARE(setting.getRequiredValue(), QString("1"));
        QCOMPARE(setting.getAdditionalValue(), QString("nm-applet"));
        QCOMPARE(setting.getUnenforcedValue(), QString("u"));
        QCOMPARE(setting.getWhenRepairedText(), QString("ok"));
    }

    void acceptedShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("items");
        // The items are well formed but stand outside a content block, so the parse succeeds and
        // stores none of them.
        QTest::newRow("network without content")
            << QByteArray("<contents><network><network_items><network_item/></network_items></network></contents>")
            << 0;
        // The same element is fatal inside content; before it, it is accepted and the item is
        // still stored.
        QTest::newRow("checksum before content")
            << QByteArray("<contents><checksum>ab</checksum><content><network><network_items><network_item/>"
                          "</network_items></network></content></contents>")
            << 1;
        // Each block brings one item and the total is 2, so the second block does not replace the
        // first.
        QTest::newRow("second content block appends")
            << QByteArray("<contents><content><network><network_items><network_item/></network_items></network>"
                          "</content><content><network><network_items><network_item/></network_items></network>"
                          "</content></contents>")
            << 2;
        QTest::newRow("empty lists and no sections")
            << configWithItems("<network_item><options/><profiles><profile><conditions/><options/></profile>"
                               "</profiles></network_item>")
            << 1;
        // The root element's name is not checked. The count is 0 because the network is empty.
        QTest::newRow("other root name") << QByteArray("<root><content><network/></content></root>") << 0;
    }

    void acceptedShapes()
    {
        QFETCH(QByteArray, xml);
        ParsedConfig parsed(xml);
        QVERIFY(parsed.ok);
        QTEST(parsed.document.getNetworkItemCount(), "items");
    }

    // An element named "contact" inside an item opens the contact block.
    void contactInsideItem()
    {
        // The name comes after the contact block closes and must land in the item again, while the
        // email goes to the document's contact although it was written inside an item.
        ParsedConfig parsed(configWithItems(
            "<network_item><contact><email>help@example.edu</email></contact><name>N</name></network_item>"));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.document.getContactEmail(), QString("help@example.edu"));
        QCOMPARE(parsed.document.getNetworkItem(0).getName(), QString("N"));
    }
};

// Runs the tests with a core application, so no display is needed. The include below is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSaxParser)
#include "tst_saxparser.moc"
