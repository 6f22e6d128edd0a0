/*
 * Checks the records a parsed configuration is made of: network items, profiles, sections,
 * settings and the pool their texts come from. Most tests parse a small XML document through
 * ParsedConfig, take a record out of it by value and read it through its getters or its cursor. A
 * cursor belongs to the copy it is moved on, so a walk resets it first when the copy may already
 * have been used. A lookup that finds nothing gives an empty record, recognized by emptyId, or an
 * empty text, not an error.
 */
#include "core/config/NetworkItem.h"
#include "core/config/TextPool.h"
#include "support/ParsedConfig.h"

#include <QtTest>

namespace {

// The ids of the sections a profile hands out when the worker calls
// getNextSection() getSectionCount() times, as the worker does.
QStringList walkSections(ConfigProfile profile)
{
    QStringList ids;
    // The profile came in by value, so this moves the cursor of the local copy. The caller's copy
    // may have been part of the way through, hence the reset.
    profile.resetSectionIterator();
    for (int i = 0; i < profile.getSectionCount(); ++i)
        ids.append(profile.getNextSection().getId());
    return ids;
}

// Returns a copy, which stays usable after the document is gone and whose cursor starts at the
// first section.
ConfigProfile firstProfile(const XMLConfigParser &document)
{
    return document.getNetworkItem(0).getProfile(0);
}

// Builds a sections element with one setting in each section. The ids go in as they are, without
// XML escaping, so they must not contain quotes or markup.
QByteArray sections(const QList<QByteArray> &ids)
{
    QByteArray body = "<sections>";
    for (const QByteArray &id : ids)
        body += "<section id=\"" + id + "\"><setting id=\"40038\"/></section>";
    return body + "</sections>";
}

// The id of a record nobody has filled in: one character, U+00FF, not an empty string. It does not
// convert to a number, so it cannot be taken for a real section.
const QString emptyId = QString(QChar(0xFF));

} // namespace

class TestConfigRecords : public QObject
{
    Q_OBJECT

private slots:
    // Pins what a reader sees when nothing has been set. The defaults are not all zero: three
    // behaviors start at 1, getShowPreCreds() at -1, and two flags start as true. Changing one
    // changes the meaning of each configuration that leaves the value out.
    void networkItemDefaults()
    {
        const NetworkItem item(nullptr);
        QCOMPARE(item.getCompletionBehavior(), 1);
        QCOMPARE(item.getMigrationBehavior(), 1);
        QCOMPARE(item.getSubmitBehavior(), 1);
        // The conflict value is text, so its default is the string "0", not the number.
        QCOMPARE(item.getConflict(), QString("0"));
        QVERIFY(item.getFixAutomatically());
        QVERIFY(item.getDisableDomain());
        QVERIFY(!item.getIsDefault());
        QVERIFY(!item.getForceNicSelection());
        QVERIFY(!item.getIsHidden());
        QCOMPARE(item.getEnableRemoteUpload(), 0);
        QCOMPARE(item.getPreCredentialCase(), 0);
        QCOMPARE(item.getDhcpWait(), 0);
        QCOMPARE(item.getRegistrationBehavior(), 0);
        QVERIFY(item.getPreCredentialSuffix().isEmpty());
        QVERIFY(item.getName().isEmpty());
        QCOMPARE(item.getProfileCount(), 0);

        const ConfigProfile profile(nullptr);
        QCOMPARE(profile.getShowPreCreds(), -1);
        QVERIFY(!profile.getPreRunas() && !profile.getPostRunas());

        QCOMPARE(ConfigSection().getId(), emptyId);
        const ConfigSetting setting;
        QCOMPARE(setting.getId(), emptyId);
        QVERIFY(!setting.getIsRequired() && !setting.getEnforceAdditionalValue());
    }

    void preCredentialSuffix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("suffixes");
        // Setting an empty text gives a list with one empty suffix, whereas an item whose suffix
        // was never set has an empty list.
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("single") << "@example.edu" << QStringList{"@example.edu"};
        // The text is split at each semicolon and no part is dropped: "a;;b;" has three separators
        // and so gives four parts.
        QTest::newRow("empty parts kept") << "a;;b;" << QStringList{"a", "", "b", ""};
        QTest::newRow("leading separator") << ";x" << QStringList{"", "x"};
    }

    void preCredentialSuffix()
    {
        QFETCH(QString, text);
        NetworkItem item(nullptr);
        // Earlier values are set first, so a setter that appended instead of replacing would leave
        // "old" and "values" in the result.
        item.setPreCredentialSuffix("old;values");
        item.setPreCredentialSuffix(text);
        QTEST(item.getPreCredentialSuffix(), "suffixes");
    }

    void registrationBehavior_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << "2" << 2;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("word") << "always" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void registrationBehavior()
    {
        QFETCH(QString, text);
        NetworkItem item(nullptr);
        // Starting from 7 shows that a text which is no number stores 0 and does not leave the
        // earlier value in place.
        item.setRegistrationBehavior("7");
        item.setRegistrationBehavior(text);
        QTEST(item.getRegistrationBehavior(), "number");
    }

    // The first option of a level decides, even when its value is empty; an
    // empty value reads like a missing option.
    void optionLookup()
    {
        ParsedConfig parsed(configWithItems(
            "<network_item><options>"
            "<option id=\"300\"></option><option id=\"300\">second</option>"
            "<option id=\"302\">Configure</option><option id=\"03\">padded</option>"
            "</options><profiles><profile><options><option id=\"414\">Bad user name</option>"
            "<option id=\"414\">later</option></options></profile></profiles></network_item>"));
        QVERIFY(parsed.ok);
        const NetworkItem item = parsed.document.getNetworkItem(0);
        // The first "300" is empty, and the search ends there: "second" is not returned.
        QCOMPARE(item.getOptionValue("300"), QString());
        QCOMPARE(item.getOptionValue("302"), QString("Configure"));
        // Option ids are compared as text, so "03" does not answer to "3".
        QCOMPARE(item.getOptionValue("3"), QString());
        QCOMPARE(item.getOptionValue("999"), QString());
        QCOMPARE(item.getProfile(0).getOptionValue("414"), QString("Bad user name"));
        // A profile looks only at its own options. "302" belongs to its item, and going on to the
        // item is the work of Configuration::lookupOption().
        QCOMPARE(item.getProfile(0).getOptionValue("302"), QString());
    }

    void sectionOrder_data()
    {
        QTest::addColumn<QList<QByteArray>>("ids");
        QTest::addColumn<QStringList>("walked");
        // Sections come out in ascending order of their numbers, whatever their order in the file;
        // gaps between numbers are skipped.
        QTest::newRow("file order 2 0 1") << QList<QByteArray>{"2", "0", "1"} << QStringList{"0", "1", "2"};
        QTest::newRow("gaps") << QList<QByteArray>{"1", "3", "7"} << QStringList{"1", "3", "7"};
        QTest::newRow("descending gaps") << QList<QByteArray>{"12", "5"} << QStringList{"5", "12"};
        // The walk takes as many steps as there are sections, two here, but delivers a number only
        // once. The second step finds nothing more and gives an empty section.
        QTest::newRow("duplicate id") << QList<QByteArray>{"1", "1"} << QStringList{"1", emptyId};
        // "01" is not the plain form of a number, so the walk does not reach it. It still counts
        // as a section, which leaves one empty step at the end.
        QTest::newRow("leading zero") << QList<QByteArray>{"01", "2"} << QStringList{"2", emptyId};
        QTest::newRow("sign and blank") << QList<QByteArray>{"+1", " 2", "3"}
                                        << QStringList{"3", emptyId, emptyId};
        // 2147483647 is the largest 32-bit int. The walk must still deliver it, although one more
        // than that no longer fits the type.
        QTest::newRow("largest number") << QList<QByteArray>{"2147483647", "0"}
                                        << QStringList{"0", "2147483647"};
    }

    void sectionOrder()
    {
        QFETCH(QList<QByteArray>, ids);
        ParsedConfig parsed(configWithProfile(sections(ids)));
        QVERIFY(parsed.ok);
        QTEST(walkSections(firstProfile(parsed.document)), "walked");
    }

    // Past the end the walk hands out empty sections whose id is not a number.
    void sectionWalkPastEnd()
    {
        ParsedConfig parsed(configWithProfile(sections({"0", "1"})));
        ConfigProfile profile = firstProfile(parsed.document);
        profile.resetSectionIterator();
        profile.getNextSection();
        profile.getNextSection();
        const ConfigSection past = profile.getNextSection();
        // Starts as true so that only a failed conversion can make the check below pass.
        bool isNumber = true;
        past.getId().toInt(&isNumber);
        QVERIFY(!isNumber);
        QCOMPARE(past.countSettings(0), 0);

        // Running past the end is not final: after a reset the walk begins again at the lowest
        // number.
        profile.resetSectionIterator();
        QCOMPARE(profile.getNextSection().getId(), QString("0"));
    }

    void settingWalk()
    {
        ParsedConfig parsed(configWithProfile(
            "<sections><section id=\"1\">"
            "<setting id=\"40043\"><additional_value>Campus</additional_value></setting>"
            "<setting id=\"40012\"><additional_value>campus-secure</additional_value></setting>"
            "<setting id=\"40013\"><additional_value>PEAP</additional_value></setting>"
            "</section></sections>"));
        QVERIFY(parsed.ok);
        ConfigSection section = firstProfile(parsed.document).getNextSection();
        section.resetSettingIterator();
        // The argument is the number of the section the settings were read in, here 1.
        QCOMPARE(section.countSettings(1), 3);
        QStringList ids;
        for (int i = 0; i < 3; ++i)
            ids.append(section.getNextSetting(1).getId());
        // Settings keep their order in the file, unlike sections: 40043 comes before 40012.
        QCOMPARE(ids, (QStringList{"40043", "40012", "40013"}));
        QCOMPARE(section.getNextSetting(1).getId(), emptyId);

        // A number no setting carries: nothing to count, and the cursor runs out.
        section.resetSettingIterator();
        QCOMPARE(section.countSettings(2), 0);
        // The search for number 2 passes over all three settings and leaves the cursor at the end.
        // The next call, though it asks for number 1, therefore finds nothing until the cursor is
        // reset.
        QCOMPARE(section.getNextSetting(2).getId(), emptyId);
        QCOMPARE(section.getNextSetting(1).getId(), emptyId);
        section.resetSettingIterator();
        QCOMPARE(section.getNextSetting(1).getId(), QString("40043"));
    }

    void settingLookup()
    {
        ParsedConfig parsed(configWithProfile(
            "<sections>"
            "<section id=\"1\"><setting id=\"40043\"><additional_value>Campus</additional_value></setting>"
            "<setting id=\"word\"><required_value>w</required_value></setting></section>"
            "<section id=\"1\"><setting id=\"40012\"><additional_value>campus</additional_value></setting>"
            "</section>"
            "<section id=\"2\"><setting id=\"40012\"><additional_value>other</additional_value></setting>"
            "</section></sections>"));
        QVERIFY(parsed.ok);
        const ConfigProfile profile = firstProfile(parsed.document);
        // Takes the section's number and then the setting's. Two sections carry number 1 here, and
        // 40012 is only in the second of them.
        QCOMPARE(profile.getSetting(1, 40043).getAdditionalValue(), QString("Campus"));
        // Only the first section with the number is searched.
        QCOMPARE(profile.getSetting(1, 40012).getId(), emptyId);
        QCOMPARE(profile.getSetting(2, 40012).getAdditionalValue(), QString("other"));
        QCOMPARE(profile.getSetting(3, 40012).getId(), emptyId);
        // An id that is not a number answers to 0.
        QCOMPARE(profile.getSetting(1, 0).getRequiredValue(), QString("w"));
    }

    // A record handed out is the reader's own: each copy carries its own
    // cursors, and it outlives the document it came from.
    void copiesAreIndependent()
    {
        // Declared outside the block so that it is still there when the document it is filled from
        // has been destroyed.
        NetworkItem item(nullptr);
        {
            ParsedConfig parsed(configWithProfile(sections({"0", "1"})));
            ConfigProfile first = firstProfile(parsed.document);
            first.resetSectionIterator();
            QCOMPARE(first.getNextSection().getId(), QString("0"));
            // The copy takes over the cursor where it stands, after section 0. Both then deliver
            // section 1, which shows that moving one does not move the other.
            ConfigProfile second = first;
            QCOMPARE(second.getNextSection().getId(), QString("1"));
            QCOMPARE(first.getNextSection().getId(), QString("1"));
            // What other readers did with their copies does not move a new one.
            QCOMPARE(firstProfile(parsed.document).getNextSection().getId(), QString("0"));
            item = parsed.document.getNetworkItem(0);
        }
        QCOMPARE(item.getName(), QString("Net"));
        QCOMPARE(walkSections(item.getProfile(0)), (QStringList{"0", "1"}));
        ConfigSection section = item.getProfile(0).getNextSection();
        section.resetSettingIterator();
        QCOMPARE(section.getNextSetting(0).getId(), QString("40038"));
    }

    // A setting's seldom-used texts live in a block its copies share until
    // one of them changes a text.
    void settingCopiesKeepTheirTexts()
    {
        ConfigSetting original;
        original.setHelpLink("https://help.example/a");
        ConfigSetting copy = original;
        // The first change has to separate the copy's block from the original's; the original must
        // see neither this text nor the next one.
        copy.setHelpLink("https://help.example/b");
        copy.setInstallText("install");
        QCOMPARE(original.getHelpLink(), QString("https://help.example/a"));
        QCOMPARE(original.getInstallText(), QString());
        QCOMPARE(copy.getHelpLink(), QString("https://help.example/b"));
        // A text that was never set is null, which is stricter than empty.
        QVERIFY(ConfigSetting().getUnenforcedValue().isNull());
    }

    // The reader's text pool gives back the text it is given, whatever it
    // kept before at the same place; a repeated short text shares storage.
    void pooledTexts()
    {
        TextPool pool;
        const QString first = pool.text(u"campus-secure");
        QCOMPARE(first, QString("campus-secure"));
        // The argument is a separate string with storage of its own, so sharing with the first
        // result proves that the pool gave back the text it had kept.
        QVERIFY(pool.text(QString("campus-secure")).isSharedWith(first));

        // A text whose place is taken by another replaces it there.
        const size_t place = qHash(QStringView(u"campus-secure")) % TextPool::Places;
        QString other;
        // Tries "0", "1", "2" and so on until one falls on the same place as "campus-secure". The
        // place is the hash modulo TextPool::Places, so this has to follow the pool's own rule.
        for (int i = 0; other.isEmpty(); ++i) {
            const QString candidate = QString::number(i);
            if (qHash(QStringView(candidate)) % TextPool::Places == place)
                other = candidate;
        }
        QCOMPARE(pool.text(other), other);
        // The place now holds the other text. The pool must compare the text itself, not just the
        // place, or it would give back the wrong string here.
        QCOMPARE(pool.text(u"campus-secure"), QString("campus-secure"));

        QCOMPARE(pool.text(QStringView()), QString());
        const QString longText(TextPool::LongestShared + 1, 'x');
        QCOMPARE(pool.text(longText), longText);
        // One character above LongestShared is already too long to be kept, so two calls with the
        // same text give two separate strings.
        QVERIFY(!pool.text(longText).isSharedWith(pool.text(longText)));
    }
};

QTEST_GUILESS_MAIN(TestConfigRecords)
#include "tst_configrecords.moc"
