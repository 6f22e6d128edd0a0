#include "support/FixtureConfigs.h"

#include "support/ConfigSigner.h"
#include "support/TestFiles.h"

#include <QCoreApplication>

namespace FixtureConfigs {

namespace {

QString fixturePath(const QString &name)
{
    return QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/") + name + QStringLiteral("/network_config.xml");
}

} // namespace

QString text(const QString &name)
{
    return QString::fromUtf8(readFile(fixturePath(name)));
}

QByteArray trustingCa(const QString &name, const QString &caFile)
{
    QByteArray xml = readFile(fixturePath(name));
    const QByteArray ca = readFile(caFile).trimmed();
    const int start = xml.indexOf("<unenforced_value>-----BEGIN CERTIFICATE-----");
    const int end = xml.indexOf("</unenforced_value>", start);
    if (xml.isEmpty() || ca.isEmpty() || start < 0 || end < start)
        return QByteArray();
    xml.replace(start, end - start, "<unenforced_value>" + ca);
    return xml;
}

QString edited(QString text, const QString &edit)
{
    if (edit == QLatin1String("tamper")) {
        text.replace(QStringLiteral("Secure wireless"), QStringLiteral("Tampered wireless"));
    } else if (edit == QLatin1String("swap-hidden")) {
        text.replace(QStringLiteral("is_hidden=\"false\""), QStringLiteral("is_hidden=\"was-visible\""));
        text.replace(QStringLiteral("is_hidden=\"true\""), QStringLiteral("is_hidden=\"false\""));
        text.replace(QStringLiteral("is_hidden=\"was-visible\""), QStringLiteral("is_hidden=\"true\""));
        text = signConfiguration(text);
    }
    return text;
}

QString besideProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/network_config.xml");
}

bool writeBesideProgram(const QString &text)
{
    return !text.isEmpty() && writeFile(besideProgram(), text.toUtf8());
}

} // namespace FixtureConfigs
