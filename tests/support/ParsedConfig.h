#pragma once

#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// A configuration document parsed from text given in the test: the text is
// written to a temporary "network_config.xml" and read through
// XMLConfigParser::parse with a log of its own.
class ParsedConfig
{
public:
    explicit ParsedConfig(const QByteArray &xml);

    bool ok = false;
    QTemporaryDir dir;
    Logger logger;
    XMLConfigParser document;

    QString path() const { return dir.filePath(QStringLiteral("network_config.xml")); }
    // The log without its first (version) line.
    QStringList logLines() { return logger.getLines().mid(1); }
};

// Short documents for tests: the usual envelope around the given body.
QByteArray configWithNetwork(const QByteArray &networkBody);   // inside <network>
QByteArray configWithItems(const QByteArray &itemsBody);       // inside <network_items>
QByteArray configWithProfile(const QByteArray &profileBody);   // inside one <profile> of one item
