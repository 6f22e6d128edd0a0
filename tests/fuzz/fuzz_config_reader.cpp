// Feeds arbitrary bytes to the configuration reader, then walks what it built
// the way the wizard and the settings worker do. Any input must end in success
// or the failure path: never a crash, hang, leak or undefined behaviour.

#include "core/Logger.h"
#include "core/config/SaxParser.h"
#include "core/config/XMLConfigParser.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void walkProfile(ConfigProfile profile)
{
    for (int i = 0; i < profile.getConditionCount(); ++i)
        profile.getCondition(i).getValue();
    profile.getSetting(1, 40012);
    profile.getOptionValue(QStringLiteral("300"));

    profile.resetSectionIterator();
    const int sections = profile.getSectionCount();
    for (int i = 0; i <= sections; ++i) { // one call past the end on purpose
        ConfigSection section = profile.getNextSection();
        const int number = section.getId().toInt(nullptr, 10);
        section.resetSettingIterator();
        const int settings = section.countSettings(number);
        for (int j = 0; j <= settings; ++j)
            section.getNextSetting(number).getRequiredValue();
        section.getSettingById(0);
    }
}

void walkDocument(const XMLConfigParser &document)
{
    document.getNetworkItemNames();
    document.getNetworkItemDescriptions();
    document.getNetworkItemHiddenFlags();
    document.getOptionValue(QStringLiteral("334"));
    for (int i = 0; i < document.getNetworkItemCount(); ++i) {
        const NetworkItem item = document.getNetworkItem(i);
        item.getOptionValue(QStringLiteral("414"));
        for (int p = 0; p < item.getProfileCount(); ++p)
            walkProfile(item.getProfile(p));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(discardMessages); // the reader's debug line on every failure
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Logger logger{QString()}; // no file: the lines stay in memory
    XMLConfigParser document(&logger);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);

    SaxParser handler(&document, &logger);
    handler.parse(&input);
    walkDocument(document);
    return 0;
}
