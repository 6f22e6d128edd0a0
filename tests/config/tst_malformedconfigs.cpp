// Configurations that are not well-formed XML are refused. A table of the
// cases the stream reader alone lets through, and a small differential run:
// mutants of the fixture configurations, each judged by the reader and by
// xmllint; no mutant that xmllint refuses may be accepted.
#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Envelope = "<document><content><network><network_items>"
                            "<network_item><name>Campus</name></network_item>"
                            "</network_items></network></content></document>";

// Small edits at a random place: removed or doubled characters, markup
// characters, declarations and names that may not stand there.
QByteArray mutate(const QByteArray &text, QRandomGenerator &random, QString *description)
{
    static const QList<QByteArray> inserts = {"<", ">", "&", "\"", "=", "/", "<!DOCTYPE x>", "\xc2\xa7", "\xc2\xb7",
                                              "<!--", "]]>", "<?x?>", "&#0;", "&#x1;", "<a>", "</a>", "&bogus;"};
    const int position = int(random.bounded(text.size()));
    QByteArray result = text;
    switch (random.bounded(4)) {
    case 0:
        result.remove(position, 1);
        *description = QStringLiteral("delete at %1").arg(position);
        break;
    case 1:
        result.insert(position, text.at(position));
        *description = QStringLiteral("double at %1").arg(position);
        break;
    case 2: {
        const QByteArray insert = inserts.at(int(random.bounded(inserts.size())));
        result.insert(position, insert);
        *description = QStringLiteral("insert %1 at %2").arg(QString::fromUtf8(insert)).arg(position);
        break;
    }
    default: {
        // An attribute in the next start tag, with a name that may be wrong.
        static const QList<QByteArray> attributes = {" b\xc2\xa7=\"1\"", " \xc2\xb7" "b=\"1\"", " b=\"1\" b=\"2\"",
                                                     " b\xc3\x97=\"1\"", " x:y=\"1\"", " b-c.d=\"1\""};
        const int tag = text.indexOf('<', position);
        const int end = tag < 0 ? -1 : text.indexOf('>', tag);
        if (end < 0 || text.at(tag + 1) == '/' || text.at(tag + 1) == '?' || text.at(tag + 1) == '!')
            return mutate(text, random, description);
        const int nameEnd = int(std::min(text.indexOf(' ', tag), qsizetype(end)));
        const int insertAt = nameEnd < 0 ? end : nameEnd;
        const QByteArray attribute = attributes.at(int(random.bounded(attributes.size())));
        result.insert(insertAt, attribute);
        *description = QStringLiteral("attribute %1 at %2").arg(QString::fromUtf8(attribute)).arg(insertAt);
        break;
    }
    }
    return result;
}

bool xmllintAccepts(const QString &path)
{
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    xmllint.waitForFinished(30000);
    return xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0;
}

} // namespace

class TestMalformedConfigs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    bool readerAccepts(const QString &path, QStringList *log = nullptr)
    {
        Logger logger(m_dir.filePath(QStringLiteral("reader.log")));
        XMLConfigParser parser(&logger);
        const bool accepted = parser.parse(path);
        if (log)
            *log = logger.getLines();
        return accepted;
    }

private slots:
    void refusedByTheReader_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("declaration before the root") << "<!DOCTYPE document>" + Envelope << true;
        QTest::newRow("declaration inside an element")
            << QByteArray(Envelope).replace("<content>", "<content><!DOCTYPE x>") << false;
        QTest::newRow("declaration after the root") << Envelope + "<!DOCTYPE document>" << false;
        QTest::newRow("section sign in an attribute name")
            << QByteArray(Envelope).replace("<network>", "<network b\xc2\xa7=\"1\">") << false;
        QTest::newRow("name starting with a middle dot")
            << QByteArray(Envelope).replace("<network>", "<network \xc2\xb7" "b=\"1\">") << false;
        QTest::newRow("middle dot inside a name")
            << QByteArray(Envelope).replace("<network>", "<network b\xc2\xb7=\"1\">") << true;
        QTest::newRow("letter outside Latin-1 in a name")
            << QByteArray(Envelope).replace("<network>", "<network \xce\xb1=\"1\">") << true;
    }

    void refusedByTheReader()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        const QString path = m_dir.filePath(QStringLiteral("case.xml"));
        QVERIFY(writeFile(path, xml));
        QStringList log;
        QCOMPARE(readerAccepts(path, &log), accepted);
        QCOMPARE(xmllintAccepts(path), accepted);
        if (!accepted) {
            QVERIFY2(!log.filter(QStringLiteral("Exception : \"")).isEmpty(), qPrintable(log.join('\n')));
            QVERIFY(log.contains(QStringLiteral("Unable to parse the configuration.")));
        }
    }

    void noMutantAcceptedThatXmllintRefuses()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint (libxml2-utils) is not installed");
        QRandomGenerator random(20261217);
        const QString path = m_dir.filePath(QStringLiteral("mutant.xml"));
        const QDir fixtures(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs"));
        QStringList accepted;
        for (const QString &name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QByteArray original = readFile(fixtures.filePath(name + QStringLiteral("/network_config.xml")));
            QVERIFY2(!original.isEmpty(), qPrintable(name));
            for (int i = 0; i < 40; ++i) {
                QString description;
                QVERIFY(writeFile(path, mutate(original, random, &description)));
                if (readerAccepts(path) && !xmllintAccepts(path))
                    accepted.append(name + QStringLiteral(": ") + description);
            }
        }
        QVERIFY2(accepted.isEmpty(), qPrintable(accepted.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestMalformedConfigs)
#include "tst_malformedconfigs.moc"
