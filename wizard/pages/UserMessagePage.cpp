/*
 * Shows the chosen network's message and routes onward from it. The constructor empties the text
 * and connects the buttons, activate() fills in the message, and Continue sets the next page
 * before emitting done(). The network and profile indexes must be chosen by then.
 */
#include "wizard/pages/UserMessagePage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "wizard/MainWindowForm.h"

UserMessagePage::UserMessagePage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                 XMLConfigParser *parser, NetworkManager *networkManager)
    : PageBase(PageId::Message, ui, logger, config, parser, networkManager)
{
    m_ui->userMessage->clear();
    connect(m_ui->message_continue, &QPushButton::clicked, this, &UserMessagePage::messageContinueClicked);
    // Signal to signal: a click is passed on as back() without a slot of its own.
    connect(m_ui->message_back_button, &QPushButton::clicked, this, &UserMessagePage::back);
}

UserMessagePage::~UserMessagePage()
{
    // The buttons belong to the form and outlive this page.
    disconnect(m_ui->message_continue, nullptr, this, nullptr);
    disconnect(m_ui->message_back_button, nullptr, this, nullptr);
}

// The message is shown as the administrator wrote it: markup formatted,
// plain text with its line breaks, variables not expanded.
void UserMessagePage::activate(bool backEnabled)
{
    m_ui->message_back_button->setVisible(backEnabled);
    m_ui->userMessage->setText(chosenNetwork().getMessage());
}

void UserMessagePage::messageContinueClicked()
{
    log(QStringLiteral("User clicked 'Continue' on the message widget."));
    // Only the value 1 asks for credentials first; any other goes straight to the configuration.
    m_nextPage = chosenProfile().getShowPreCreds() == 1 ? PageId::Credentials : PageId::Configuration;
    emit done();
}
