/*
 * Loads fixture configurations, alters their text for a test case and writes text to the place
 * where the program looks for its configuration.
 */
#include "support/FixtureConfigs.h"

#include "support/ConfigSigner.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>

namespace FixtureConfigs {

QString text(const QString &name)
{
    return QString::fromUtf8(
        readFile(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/") + name + QStringLiteral("/network_config.xml")));
}

QString edited(QString text, const QString &edit)
{
    if (edit == QLatin1String("tamper")) {
        text.replace(QStringLiteral("Secure wireless"), QStringLiteral("Tampered wireless"));
    } else if (edit == QLatin1String("swap-hidden")) {
        // The swap needs a third value: changing "false" straight to "true" would mix both groups,
        // and the next replacement would then turn them all to "false".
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
    const QByteArray bytes = text.toUtf8();
    QFile file(besideProgram());
    // Empty text ends the expression before open(), so a file already there is not truncated. A
    // short write counts as failure.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace FixtureConfigs
