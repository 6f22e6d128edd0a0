#pragma once

#include "wizard/pages/PageBase.h"

// Page 9: no network of the configuration applies to this machine, or no usable
// interface was found. Shows the administrator's text (option "400") and
// offers Retry, which leads to the network list.
class BadConfigPage : public PageBase
{
    Q_OBJECT

public:
    BadConfigPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                  NetworkManager *networkManager);
    ~BadConfigPage() override;

private slots:
    void badconfigRetryClicked();
};
