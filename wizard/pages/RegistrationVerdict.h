#pragma once

#include <QString>

// How the configuration page reads the registration server's answer: whether
// the machine counts as registered, and the text a refused registration hands
// to the credentials page.
class RegistrationVerdict
{
public:
    // The network's registration_behavior value that wants a plain yes.
    static constexpr int RequiresSuccess = 1;

    // Behaviour 1 wants status 200; every other behaviour only refuses on a
    // refused login (401), so an unreachable server (status 0 or -1) lets the
    // user on.
    static bool isRegistered(int behaviour, int status);

    // A refused login shows the document's refusal text when it has one; any
    // other HTTP status shows the server's reason phrase and the status; no
    // HTTP status at all says the server could not be reached.
    static QString handOverText(int status, const QString &reasonPhrase, const QString &refusalText);
};
