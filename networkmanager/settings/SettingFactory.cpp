/*
 * Turns a setting id into the objects that check and fix it. build() looks the id up in a constant
 * table, and the row's function constructs the objects from the caller's Context and returns them
 * in checking order. Small templates cover the common constructor shapes, and separate functions
 * handle the ids that need something else. The factory itself is handed to those functions, so a
 * subclass can change what they ask of it.
 */
#include "networkmanager/settings/SettingFactory.h"

#include "core/config/SettingIds.h"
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
#include <iterator>

using namespace SettingId;

namespace {

using Context = SettingFactory::Context;
using SettingList = SettingFactory::SettingList;

// Fits settings whose constructor takes exactly these five arguments in this order. The pointers
// in the context are passed on as they are; the caller owns the new object.
template <typename Setting>
std::unique_ptr<SettingsBase> make(const Context &c)
{
    return std::make_unique<Setting>(c.setting, c.logger, c.parser, c.configuration, c.connectionSettings);
}

// For constructors that take the window id as a sixth argument.
template <typename Setting>
std::unique_ptr<SettingsBase> makeWithWindow(const Context &c)
{
    return std::make_unique<Setting>(c.setting, c.logger, c.parser, c.configuration, c.connectionSettings,
                                     c.windowId);
}

// The unnamed factory parameter is not used; it gives the function the signature that Row::build
// needs.
template <typename... Settings>
SettingList makeAll(const SettingFactory &, const Context &c)
{
    // The comma fold below runs from left to right, so the template arguments set the checking
    // order: InterfaceManaged gives InterfacesFileBlocking first, then
    // NetworkManagerManagesIntSetting.
    SettingList settings;
    (settings.push_back(make<Settings>(c)), ...);
    return settings;
}

template <typename Setting>
SettingList makeOneWithWindow(const SettingFactory &, const Context &c)
{
    SettingList settings;
    settings.push_back(makeWithWindow<Setting>(c));
    return settings;
}

// The process check never uses the connection being written.
SettingList makeProcessState(const SettingFactory &, const Context &c)
{
    SettingList settings;
    settings.push_back(std::make_unique<ProcessStateSetting>(c.setting, c.logger, c.parser, c.configuration, nullptr));
    return settings;
}

// One record drives both proxies: the browser's first, then the desktop's.
SettingList makeProxies(const SettingFactory &factory, const Context &c)
{
    SettingList settings;
    // The working file comes from the factory's virtual method, so a derived factory can direct
    // the browser setting to another file.
    settings.push_back(std::make_unique<FirefoxProxy>(c.setting, c.logger, c.parser, c.configuration,
                                                      c.connectionSettings, factory.firefoxWorkingFile()));
    settings.push_back(make<UbuntuProxy>(c));
    return settings;
}

// Every id a profile may use and the setting objects it is checked by, in
// order. An id is known exactly when it has a row here.
struct Row
{
    int id;
    SettingList (*build)(const SettingFactory &factory, const Context &context);
};

// Ids must be unique, because the lookup takes the first match and a second row with the same id
// would never be reached. Two ids may share a builder, as InnerMethod and InnerMethodAlias do. To
// add a setting, choose the template that matches its constructor or write a function with the
// signature of Row::build.
const Row Rows[] = {
    {Ssid, makeOneWithWindow<LinuxSSIDSetting>},
    {EapMethod, makeAll<LinuxDot1XEAPTypeSetting>},
    {InnerMethod, makeAll<LinuxDot1XInnerSetting>},
    {InnerMethodAlias, makeAll<LinuxDot1XInnerSetting>},
    {OuterIdentity, makeAll<LinuxDot1XOuterIDSetting>},
    {PreSharedKey, makeAll<LinuxSSIDPSKSetting>},
    {KeyManagement, makeAll<LinuxKeyMgmt>},
    {NetworkManagerAwake, makeAll<NetworkManagerEnabled>},
    {WirelessEnabled, makeAll<NetworkManagerWirelessEnabledSetting>},
    {WirelessHardwareEnabled, makeAll<NetworkManagerWirelessHWEnabledSetting>},
    {InterfaceManaged, makeAll<InterfacesFileBlocking, NetworkManagerManagesIntSetting>},
    {ConnectionName, makeOneWithWindow<NetworkManagerConnectionNameSetting>},
    {PeapVersion, makeAll<LinuxPeapForceVer>},
    {TrustedRootCa, makeAll<LinuxTrustedRootCASetting>},
    {ClientCertificate, makeAll<GenerateClientCert>},
    {ProcessState, makeProcessState},
    {ClockBounds, makeAll<LinuxSystemClockSetting>},
    {ClockByServer, makeAll<LinuxSystemClockByUrlSetting>},
    {Proxy, makeProxies},
};

// The pointer refers to the constant table and stays valid for the program's run; null means that
// the id has no row.
const Row *findRow(int id)
{
    const auto row = std::find_if(std::begin(Rows), std::end(Rows), [id](const Row &r) { return r.id == id; });
    return row == std::end(Rows) ? nullptr : row;
}

} // namespace

bool SettingFactory::isKnownId(int id)
{
    return findRow(id) != nullptr;
}

SettingFactory::SettingList SettingFactory::build(int id, const Context &context) const
{
    const Row *row = findRow(id);
    // An unknown id gives an empty list rather than a failure, so a caller that must tell the
    // difference asks isKnownId(). Each call builds new objects, and none are kept here.
    return row ? row->build(*this, context) : SettingList();
}

// This check belongs to no setting id, so it has no row in the table. The setting record and
// connection settings of the context are not passed on and may be left null.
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
