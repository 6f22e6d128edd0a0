#pragma once

#include "wizard/pages/PageBase.h"

// Page 13: the configuration page refused an EAP-TLS configuration on a
// release whose NetworkManager cannot take one. Explains why; only the menus
// lead on (Start Over, Exit).
class InternalErrorPage : public PageBase
{
public:
    InternalErrorPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                      NetworkManager *networkManager);

    void activate(bool backEnabled) override;
};
