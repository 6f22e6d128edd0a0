#pragma once

#include "wizard/pages/PageBase.h"

// Page 1: the user picks the network to join from the configuration's
// networks (hidden ones only when asked for). Continue stores the choice and
// routes by the routing rule, copying the network's preset credentials when
// the interface was found without asking the user.
class NetworkSelectPage : public PageBase
{
    Q_OBJECT

public:
    NetworkSelectPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                      NetworkManager *networkManager);
    ~NetworkSelectPage() override;

    // Fills the list again (the show-hidden flag may have changed).
    void refresh() override;

private slots:
    void slotContinueClicked();

private:
    void fillNetworkList();
};
