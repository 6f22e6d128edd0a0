#pragma once

#include "wizard/pages/PageBase.h"

class NetworkItem;

// Page 4: asks for the user name and password of the chosen network, in the
// network's own wording. Pre-fills both fields, rewrites the user name by the
// network's rules whenever the user leaves the field, checks both on Continue
// and stores them in the session state (the password also as a log mask).
class CredsPage : public PageBase
{
    Q_OBJECT

public:
    // Style sheets of a field in order and of one in error.
    static constexpr const char *FieldOk = "background : white";
    static constexpr const char *FieldInError = "background : rgb(255,153,153)";

    CredsPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
              NetworkManager *networkManager);
    ~CredsPage() override;

    void activate(bool backEnabled) override;

protected:
    // Every focus loss of the user-name field runs the rewrite.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void credsContinueClicked();
    void cacheCreds();
    void credsForgotPasswordClicked();
    void credsViewPasswordClicked();
    void upwLostFocus();
    void fieldChanged();

private:
    void showNetworkTexts(const NetworkItem &item);
    void prefillFields(const NetworkItem &item);
    void showUserNameError();
    void storeCredentials(const QString &userName, const QString &password);
};
