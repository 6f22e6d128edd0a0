#pragma once

#include "wizard/pages/PageBase.h"

// Page 3: shows the chosen network's message before the credentials or the
// configuration.
class UserMessagePage : public PageBase
{
    Q_OBJECT

public:
    UserMessagePage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                    NetworkManager *networkManager);
    ~UserMessagePage() override;

    void activate(bool backEnabled) override;

private slots:
    void messageContinueClicked();
};
