#pragma once

#include <QString>

class Configuration;
class DeviceSnapshot;
class Logger;
class XMLConfigParser;

// Decides, for the chosen network item, which NetworkManager device will carry
// the connection, without asking the user when it can. Made on the stack for
// one decision; the outcome lands in the session state (device path and
// interface type).
class InterfaceChooser
{
public:
    // chooseInterface() and autodetect() results.
    enum Result {
        AskUser = 0,  // several devices qualify; the user must pick one
        Chosen = 1,   // one device was stored in the session state
        NoDevice = 2, // no device of an accepted kind, or the item accepts none
    };

    // With a snapshot (the configuration load's), every device question is
    // answered from it; without, each asks NetworkManager afresh.
    InterfaceChooser(XMLConfigParser *parser, Configuration *configuration, Logger *logger,
                     DeviceSnapshot *seen = nullptr);

    int chooseInterface();
    // 1 wired only, 2 wireless only, 5 both, 0 neither: the kinds for which the
    // chosen item has an applicable profile.
    int getAcceptedKinds();
    int autodetect(int kinds);

private:
    int selectDevice(const QString &path);
    void log(const QString &text) const;

    Logger *m_logger;                // not owned
    Configuration *m_configuration; // not owned
    XMLConfigParser *m_parser;       // not owned
    DeviceSnapshot *m_seen;          // not owned, may be null
};
