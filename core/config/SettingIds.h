#pragma once

#include <QStringView>

#include <optional>

// The numbers by which a profile's setting records name what they set, each
// defined here once. A profile may use these and no others: the settings
// worker builds a setting class for each, the variable expansion reads live
// values for most of them, and a few are read singly from the connection
// section.
namespace SettingId {

constexpr int Ssid = 40012;
constexpr int EapMethod = 40013;
constexpr int InnerMethod = 40014;
constexpr int OuterIdentity = 40015;
constexpr int PreSharedKey = 40019;
constexpr int KeyManagement = 40025;
constexpr int NetworkManagerAwake = 40038;
constexpr int WirelessEnabled = 40039;
constexpr int WirelessHardwareEnabled = 40040;
constexpr int InterfaceManaged = 40041;
// A second number for the inner method, kept for profiles that use it.
constexpr int InnerMethodAlias = 40042;
constexpr int ConnectionName = 40043;
constexpr int PeapVersion = 40046;
constexpr int TrustedRootCa = 61302;
constexpr int ClientCertificate = 61306;
constexpr int ProcessState = 80004;
constexpr int ClockBounds = 80020;
constexpr int ClockByServer = 80024;
constexpr int Proxy = 80028;

// A setting's id attribute as the settings worker reads it: a decimal number,
// which may carry blanks around it, a sign and leading zeros ("040019" and
// " +40019" are 40019). Empty when the text is no such number.
inline std::optional<int> fromText(QStringView text)
{
    bool converted = false;
    const int id = text.toInt(&converted, 10);
    return converted ? std::optional<int>(id) : std::nullopt;
}

// Whether the additional value of the id's setting is a secret, to be kept
// out of every copy of the configuration.
constexpr bool holdsSecret(int id)
{
    return id == PreSharedKey;
}

} // namespace SettingId

namespace SectionId {

// The section after which the connection is written; the settings read singly
// (the SSID, the EAP method, the connection name) are taken from it.
constexpr int Connection = 1;

} // namespace SectionId
