/*
 * Maps a stage and a reported device state to the step the page should take, without keeping any
 * progress itself: the caller holds the phase and passes it in each time. The generation chosen at
 * construction selects one of two transition tables, and a pair the table does not name gives
 * Stay. The time-out option is checked here too, against the largest stage timer.
 */
#include "wizard/pages/ActivationStages.h"

#include "networkmanager/NmDBus.h"

#include <limits>

namespace {

// The association time-out is the option's seconds times 1.5, in milliseconds.
constexpr int LongestTimeoutSeconds = std::numeric_limits<int>::max() / 1500;

} // namespace

ActivationStages::ActivationStages(bool newerGeneration, bool usesDot1x, bool wired)
    : m_newer(newerGeneration)
    , m_dot1x(usesDot1x)
    , m_wired(wired)
{
}

ActivationStages::Step ActivationStages::next(int phase, uint state, uint reason) const
{
    // The older table takes no reason and has no failure step, so there only the caller's
    // time-outs end a stuck attempt.
    return m_newer ? nextOnNewer(phase, state, reason) : nextOnOlder(phase, state);
}

ActivationStages::Step ActivationStages::nextOnOlder(int phase, uint state) const
{
    using namespace NmDBus::Older;
    switch (phase) {
    case Associating:
        if (state == DeviceNeedAuth)
            return Step::Associated;
        return state == DeviceIpConfig ? Step::AddressStage : Step::Stay;
    case Authenticating:
        return state == DeviceIpConfig ? Step::AddressStage : Step::Stay;
    case WaitingForAddress:
        return state == DeviceActivated ? Step::Connected : Step::Stay;
    default:
        return Step::Stay;
    }
}

// Nothing but IP configuration leaves the authentication stage: an address
// time-out armed earlier would re-activate the connection while NetworkManager
// still waits for the authenticator, and every re-activation restarts its wait.
ActivationStages::Step ActivationStages::nextOnNewer(int phase, uint state, uint reason) const
{
    using namespace NmDBus::Newer;
    if (phase < Associating || phase > WaitingForAddress)
        return Step::Stay;
    if (state == DeviceFailed) {
        // Tested before the phase, so refused secrets count as an authentication failure even
        // while the page waits for an address.
        if (isCredentialsReason(reason))
            return Step::AuthenticationFailed;
        if (phase == WaitingForAddress)
            return Step::AddressFailed;
        return phase == Authenticating && m_wired && m_dot1x && !isLinkReason(reason) ? Step::AuthenticationFailed
                                                                                       : Step::AssociationFailed;
    }
    switch (phase) {
    case Associating:
        if (state == DevicePrepare || state == DeviceConfig)
            return Step::Associated;
        return state == DeviceIpConfig ? Step::AddressStage : Step::Stay;
    case Authenticating:
        return state == DeviceIpConfig ? Step::AddressStage : Step::Stay;
    // The range check above leaves only WaitingForAddress for this branch.
    default:
        return state == DeviceActivated ? Step::Connected : Step::Stay;
    }
}

bool ActivationStages::readTimeoutOption(const QString &text, int *seconds)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // The limit is 1431655: times 1500 that is 2147482500 and fits an int, while 1431656 would
    // give 2147484000 and overflow. On failure *seconds keeps its old value.
    if (!ok || value <= 0 || value > LongestTimeoutSeconds)
        return false;
    *seconds = value;
    return true;
}
