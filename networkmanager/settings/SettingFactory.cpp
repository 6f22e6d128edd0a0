#include "networkmanager/settings/SettingFactory.h"

#include "desktop/FirefoxProfileList.h"
#include "desktop/FirefoxProxy.h"
#include "desktop/GConfWriter.h"
#include "desktop/InterfacesFileBlocking.h"
#include "desktop/LinuxSystemClockByUrlSetting.h"
#include "desktop/LinuxSystemClockSetting.h"
#include "desktop/ProcessStateSetting.h"
#include "desktop/UbuntuProxy.h"
#include "networkmanager/settings/LinuxDot1XEAPTypeSetting.h"
#include "networkmanager/settings/LinuxDot1XInnerSetting.h"
#include "networkmanager/settings/LinuxDot1XOuterIDSetting.h"
#include "networkmanager/settings/LinuxKeyMgmt.h"
#include "networkmanager/settings/LinuxPeapForceVer.h"
#include "networkmanager/settings/LinuxSSIDConflict.h"
#include "networkmanager/settings/LinuxSSIDPSKSetting.h"
#include "networkmanager/settings/LinuxSSIDSetting.h"
#include "networkmanager/settings/LinuxTrustedRootCASetting.h"
#include "networkmanager/settings/NetworkManagerConnectionNameSetting.h"
#include "networkmanager/settings/NetworkManagerEnabled.h"
#include "networkmanager/settings/NetworkManagerManagesIntSetting.h"
#include "networkmanager/settings/NetworkManagerWirelessEnabledSetting.h"
#include "networkmanager/settings/NetworkManagerWirelessHWEnabledSetting.h"
#include "server/GenerateClientCert.h"

#include <algorithm>
#include <array>

namespace {

// Every id a profile may use.
constexpr std::array<int, 19> KnownIds = {40012, 40013, 40014, 40015, 40019, 40025, 40038,
                                          40039, 40040, 40041, 40042, 40043, 40046, 61302,
                                          61306, 80004, 80020, 80024, 80028};

template <typename Setting>
std::unique_ptr<SettingsBase> make(const SettingFactory::Context &c)
{
    return std::make_unique<Setting>(c.setting, c.logger, c.parser, c.configuration, c.connectionSettings);
}

template <typename Setting>
std::unique_ptr<SettingsBase> makeWithWindow(const SettingFactory::Context &c)
{
    return std::make_unique<Setting>(c.setting, c.logger, c.parser, c.configuration, c.connectionSettings,
                                     c.windowId);
}

} // namespace

bool SettingFactory::isKnownId(int id)
{
    return std::find(KnownIds.begin(), KnownIds.end(), id) != KnownIds.end();
}

std::optional<int> SettingFactory::parseId(const QString &text)
{
    bool converted = false;
    const int id = text.toInt(&converted, 10);
    return converted ? std::optional<int>(id) : std::nullopt;
}

bool SettingFactory::holdsSecret(int id)
{
    // The network's pre-shared key.
    return id == 40019;
}

SettingFactory::SettingList SettingFactory::build(int id, const Context &context) const
{
    SettingList settings;
    switch (id) {
    case 40012:
        settings.push_back(makeWithWindow<LinuxSSIDSetting>(context));
        break;
    case 40013:
        settings.push_back(make<LinuxDot1XEAPTypeSetting>(context));
        break;
    case 40014:
    case 40042:
        settings.push_back(make<LinuxDot1XInnerSetting>(context));
        break;
    case 40015:
        settings.push_back(make<LinuxDot1XOuterIDSetting>(context));
        break;
    case 40019:
        settings.push_back(make<LinuxSSIDPSKSetting>(context));
        break;
    case 40025:
        settings.push_back(make<LinuxKeyMgmt>(context));
        break;
    case 40038:
        settings.push_back(make<NetworkManagerEnabled>(context));
        break;
    case 40039:
        settings.push_back(make<NetworkManagerWirelessEnabledSetting>(context));
        break;
    case 40040:
        settings.push_back(make<NetworkManagerWirelessHWEnabledSetting>(context));
        break;
    case 40041:
        settings.push_back(make<InterfacesFileBlocking>(context));
        settings.push_back(make<NetworkManagerManagesIntSetting>(context));
        break;
    case 40043:
        settings.push_back(makeWithWindow<NetworkManagerConnectionNameSetting>(context));
        break;
    case 40046:
        settings.push_back(make<LinuxPeapForceVer>(context));
        break;
    case 61302:
        settings.push_back(make<LinuxTrustedRootCASetting>(context));
        break;
    case 61306:
        settings.push_back(make<GenerateClientCert>(context));
        break;
    case 80004:
        // The process check never uses the connection being written.
        settings.push_back(std::make_unique<ProcessStateSetting>(context.setting, context.logger, context.parser,
                                                                 context.configuration, nullptr));
        break;
    case 80020:
        settings.push_back(make<LinuxSystemClockSetting>(context));
        break;
    case 80024:
        settings.push_back(make<LinuxSystemClockByUrlSetting>(context));
        break;
    case 80028:
        settings.push_back(std::make_unique<FirefoxProxy>(context.setting, context.logger, context.parser,
                                                          context.configuration, context.connectionSettings,
                                                          firefoxWorkingFile()));
        // One record drives both proxies: the browser's first, then the desktop's.
        settings.push_back(make<UbuntuProxy>(context));
        break;
    default:
        break;
    }
    return settings;
}

std::unique_ptr<SettingsBase> SettingFactory::buildSsidConflict(const Context &context) const
{
    return std::make_unique<LinuxSSIDConflict>(context.logger, context.parser, context.configuration,
                                               context.windowId);
}

std::unique_ptr<UserConnectionWriter> SettingFactory::buildUserConnectionWriter(Logger *logger) const
{
    return std::make_unique<GConfWriter>(logger);
}

QString SettingFactory::firefoxWorkingFile() const
{
    return FirefoxProfileList::defaultWorkingFile();
}
