#pragma once

#include "wizard/pages/NetworkCompletion.h"
#include "wizard/pages/PageBase.h"

// Page 8, the last one: whether the run ended connected and validated, with a
// warning, or only configured, and the address obtained. A network whose
// completion behaviour is 2 ends the program on arrival instead. All of it
// happens on construction.
class ConnectedPage : public PageBase
{
    Q_OBJECT

public:
    // The completion behaviour that ends the program here.
    static constexpr int ExitOnArrival = NetworkCompletion::ExitAtConnected;
    // The heading of a run that went on to authentication (the form's own).
    static constexpr const char *ConnectedHeading = "Successfully connected.";

    ConnectedPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                  NetworkManager *networkManager);
};
