#include "wizard/pages/InternalErrorPage.h"

#include "wizard/MainWindowForm.h"

InternalErrorPage::InternalErrorPage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                     XMLConfigParser *parser, NetworkManager *networkManager)
    : PageBase(PageId::InternalError, ui, logger, config, parser, networkManager)
{
    // The failure panel is shared with the configuration and authentication
    // pages, whose ways out do not apply here.
    m_ui->change_upw_link->hide();
    m_ui->failed_retry_button->hide();
    m_ui->failure_label->setText(
        QStringLiteral("On Ubuntu 11.10, Network Manager has a bug that causes the 'NetworkManager' process to "
                       "crash if an attempt to configure TLS is made.  Because of this, TLS configurations are not "
                       "supported on this version of Ubuntu."));
}

void InternalErrorPage::activate(bool) {}
