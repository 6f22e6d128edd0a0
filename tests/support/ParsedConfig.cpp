/*
 * Builds small configuration documents as text and parses them through a temporary file.
 */
#include "support/ParsedConfig.h"

#include <QFile>

// The members must stay declared as dir, logger, document, because each is built from the one
// before. ok stays false if writing or parsing fails.
ParsedConfig::ParsedConfig(const QByteArray &xml)
    : logger(dir.filePath(QStringLiteral("test.log"))), document(&logger)
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size()) {
        // Flushes the text to disk before parse() opens the file by its path.
        file.close();
        ok = document.parse(path());
    }
}

QByteArray configWithNetwork(const QByteArray &networkBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contents><content><network>" + networkBody
           + "</network></content><checksum>0</checksum></contents>\n";
}

QByteArray configWithItems(const QByteArray &itemsBody)
{
    return configWithNetwork("<network_items>" + itemsBody + "</network_items>");
}

QByteArray configWithProfile(const QByteArray &profileBody)
{
    return configWithItems("<network_item><name>Net</name><profiles><profile>" + profileBody
                           + "</profile></profiles></network_item>");
}
