/*
 * Compares the proxy entries that gconftool-2 dumps from GConf with the wanted mode and address,
 * and hands the wanted values to GConfWriter when asked to fix them. check() dumps the http_proxy
 * directory once and shares its entries with the manual comparison, while the auto-configuration
 * comparison makes a second dump, of the other directory. fix() reads nothing from GConf and
 * decides by the configured mode alone. For a manual proxy both sides split the address with
 * splitHostAndPort(), so the check looks for the same host and port that the fix passes on.
 */
#include "desktop/UbuntuProxy.h"

#include "core/CommandCapture.h"
#include "core/Logger.h"
#include "core/config/ConfigSetting.h"
#include "desktop/GConfReader.h"
#include "desktop/GConfWriter.h"

#include <QBuffer>
#include <QRegularExpression>

namespace {

const QString HttpProxyDir = QStringLiteral("/system/http_proxy");
const QString ProxyDir = QStringLiteral("/system/proxy");

} // namespace

UbuntuProxy::UbuntuProxy(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                         Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings)
{
}

// The answer does not depend on the mode; fix() itself returns early for the modes it does not
// write.
bool UbuntuProxy::canFix()
{
    return true;
}

bool UbuntuProxy::check()
{
    // Without a number there is no mode to compare with, so the check fails; fix() returns on the
    // same condition and writes nothing.
    const std::optional<int> proxyMode = requiredNumber();
    if (!proxyMode)
        return false;
    const std::optional<GConfEntryList> entries = dump(HttpProxyDir);
    // A failed dump fails the check in every mode, even in mode 0; it is not read as "no proxy
    // set".
    if (!entries)
        return false;

    const std::optional<GConfEntry> useProxy = entries->findEntry(QStringLiteral("use_http_proxy"));
    // Two flags are kept because the entry has three states. When it is missing or holds some
    // other text both are false, so mode 0 fails for want of an explicit "false", and modes 2 and
    // 3 fail for want of an explicit "true".
    const bool proxyOn = useProxy && useProxy->getValue() == QLatin1String("true");
    const bool proxyOff = useProxy && useProxy->getValue() == QLatin1String("false");
    const auto logUse = [this, proxyOn] {
        m_logger->log(proxyOn ? QStringLiteral("use_http_proxy is true!") : QStringLiteral("use_http_proxy is false!"));
    };

    bool correct = false;
    switch (*proxyMode) {
    case 0:
        m_logger->log(proxyOff ? QStringLiteral("use_http_proxy is false!") : QStringLiteral("use_http_proxy is true!"));
        correct = proxyOff;
        break;
    case 1:
        m_logger->log(QStringLiteral("Autodetect isn't supported in the 'system' settings.  Returning true so we don't "
                                     "get stuck!"));
        // Passing here keeps a mode that fix() cannot write from failing on each check.
        correct = true;
        break;
    case 2:
        logUse();
        // The address is compared only while the proxy is switched on; otherwise the mode has
        // failed already and no host or port difference is logged.
        correct = proxyOn && checkManualProxy(m_setting->getAdditionalValue(), *entries);
        break;
    case 3:
        logUse();
        // The order matters for cost too: the second gconftool-2 run is made only when
        // use_http_proxy is "true".
        correct = proxyOn && checkAutoConfigUrl(m_setting->getAdditionalValue());
        break;
    default:
        m_logger->log(QStringLiteral("Unknown proxy setting of ") + QString::number(*proxyMode) + QStringLiteral("!!"));
        break;
    }
    m_logger->log(correct ? QStringLiteral("Ubuntu proxy settings are correct.")
                          : QStringLiteral("Ubuntu proxy settings are not correct."));
    return correct;
}

bool UbuntuProxy::checkManualProxy(const QString &proxy, const GConfEntryList &httpProxy)
{
    const HostAndPort wanted = splitHostAndPort(proxy);
    // The verdict is gathered instead of returned at the first difference, so one check logs both
    // a wrong host and a wrong port.
    bool correct = true;
    const std::optional<GConfEntry> host = httpProxy.findEntry(QStringLiteral("host"));
    if (host && host->getValue() != wanted.host) {
        m_logger->log(QStringLiteral("Current : ") + host->getValue() + QStringLiteral("          Desired : ")
                      + wanted.host);
        correct = false;
    }
    // A proxy given without a port leaves GConf's port as it is: an empty
    // int cannot be written, so comparing it would fail for ever.
    const std::optional<GConfEntry> port = httpProxy.findEntry(QStringLiteral("port"));
    // Ports are compared as text, not as numbers: "08080" differs from "8080".
    if (!wanted.port.isEmpty() && port && port->getValue() != wanted.port) {
        m_logger->log(QStringLiteral("Current port : ") + port->getValue() + QStringLiteral("          Desired : ")
                      + wanted.port);
        correct = false;
    }
    return correct;
}

bool UbuntuProxy::checkAutoConfigUrl(const QString &url)
{
    const std::optional<GConfEntryList> entries = dump(ProxyDir);
    if (!entries)
        return false;
    const std::optional<GConfEntry> current = entries->findEntry(QStringLiteral("autoconfig_url"));
    // A missing entry is a failure here, since there is no URL that could match the wanted one.
    if (!current) {
        m_logger->log(QStringLiteral("autoconfig_url wasn't found."));
        return false;
    }
    // The match is exact, so a difference in case or a trailing slash is enough to fail.
    if (current->getValue() == url) {
        m_logger->log(QStringLiteral("autoconfig_url seems correct!"));
        return true;
    }
    m_logger->log(QStringLiteral("Current : ") + current->getValue() + QStringLiteral("         Desired : ") + url);
    return false;
}

// Mode 3 hands over the whole configured URL: it is the text the check
// compares, so a URL that ends in a colon and a port must not lose them.
void UbuntuProxy::fix()
{
    const std::optional<int> proxyMode = requiredNumber();
    if (!proxyMode)
        return;
    // check() passes mode 1, so this is reached only when a fix is asked for without a failed
    // check before it.
    if (*proxyMode == 1) {
        m_logger->log(QStringLiteral("Managed to get to the Ubuntu proxy setting for autodetect.  This *SHOULD* be "
                                     "impossible!"));
        return;
    }
    // Keeps numbers outside the known modes from the writer; with 1 already gone, only 0, 2 and 3
    // get past this point.
    if (*proxyMode < 0 || *proxyMode > 3) {
        m_logger->log(QStringLiteral("Unknown proxy setting of ") + QString::number(*proxyMode) + QStringLiteral("!!"));
        return;
    }
    const QString configured = m_setting->getAdditionalValue();
    const HostAndPort proxy = splitHostAndPort(configured);
    GConfWriter writer(m_logger);
    // Mode 0 takes the second branch as well, with whatever host and port the additional value
    // gives, both empty when it is empty.
    if (*proxyMode == 3)
        writer.createProxyConfig(*proxyMode, configured, proxy.port);
    else
        writer.createProxyConfig(*proxyMode, proxy.host, proxy.port);
}

// For example, "cache:3128" gives host "cache" and port "3128", "cache:" gives host "cache" and no
// port, and "cache" comes back whole. For ":3128" both parts are empty, although the log still
// names the port found.
UbuntuProxy::HostAndPort UbuntuProxy::splitHostAndPort(const QString &proxy)
{
    // Anchored at the end, so only a last colon followed by nothing but digits counts: "a:b:80"
    // splits into "a:b" and "80".
    static const QRegularExpression portAtEnd(QStringLiteral(":([0-9]*)$"));
    const QRegularExpressionMatch match = portAtEnd.match(proxy);
    m_logger->log(QStringLiteral("Found Port : ") + match.captured(1));
    HostAndPort split;
    split.host = match.hasMatch() ? proxy.left(match.capturedStart()) : proxy;
    m_logger->log(QStringLiteral("Found : ") + split.host);
    // capturedStart() is the position of the colon; at 0 there is no host before it, and the port
    // is left empty.
    if (match.hasMatch() && match.capturedStart() > 0)
        split.port = match.captured(1);
    return split;
}

// The dump comes through a pipe, so no file at a fixed name is written for it.
// A dump that breaks off still gives the entries read before the break.
std::optional<GConfEntryList> UbuntuProxy::dump(const QString &directory)
{
    QByteArray output;
    // Error output is discarded so that the tool's warnings do not get mixed into the text to be
    // parsed.
    if (!CommandCapture::run(QStringLiteral("gconftool-2"), {QStringLiteral("--dump"), directory},
                             CommandCapture::ErrorOutput::Discard, &output)) {
        m_logger->log(QStringLiteral("Couldn't dump the http_proxy section.  We won't be able to set up the proxy "
                                     "configuration!"));
        return std::nullopt;
    }
    // The buffer works on the byte array itself and not on a copy, so the array has to stay alive
    // and unchanged until parsing is over.
    QBuffer buffer(&output);
    buffer.open(QIODevice::ReadOnly);
    GConfReader reader(m_logger);
    reader.parse(&buffer);
    return reader.getEntryList();
}
