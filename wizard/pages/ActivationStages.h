#pragma once

#include <QString>

// Which way a device state change moves the authentication page's activation.
// The two NetworkManager generations number their device states differently
// and do not pass through the same stages: on the older one the device needs
// authentication at 6 and configures its address at 7; on the newer one 802.1X
// runs inside "config" (50), "need-auth" (60) is passed by every activation
// while NetworkManager loads the stored secrets, and "failed" (120) says why
// it failed. A failure blames the credentials when its reason names the
// secrets or the supplicant, or when it comes while a wired 802.1X port
// authenticates (the link is up: nothing else is left to fail), unless the
// device went away or lost its carrier there. Wi-Fi passes
// prepare (40) and config (50) before it has found the access point, so any
// other reason before IP configuration (the network not found, the carrier or
// the device gone) is an association failure there.
class ActivationStages
{
public:
    // The page's stages, in the numbers its log and time-outs use.
    enum Phase { NoPhase = -1, Associating = 0, Authenticating = 1, WaitingForAddress = 2 };

    enum class Step {
        Stay,                 // only logged
        Associated,           // associating → authenticating
        AddressStage,         // on to the wait for an address
        Connected,            // the device is up: look for the address
        AssociationFailed,    // the network could not be joined
        AuthenticationFailed, // the credentials were refused
        AddressFailed,        // the attempt failed after authentication
    };

    ActivationStages(bool newerGeneration, bool usesDot1x, bool wired);

    Step next(int phase, uint state, uint reason) const;

    // Option "334", the stage time-out in seconds. Only a positive number
    // small enough for every stage's timer counts; anything else leaves the
    // default time-outs.
    static bool readTimeoutOption(const QString &text, int *seconds);

private:
    Step nextOnOlder(int phase, uint state) const;
    Step nextOnNewer(int phase, uint state, uint reason) const;

    bool m_newer;
    bool m_dot1x;
    bool m_wired;
};
