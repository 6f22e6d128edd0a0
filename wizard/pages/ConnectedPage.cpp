#include "wizard/pages/ConnectedPage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/NetworkManager.h"
#include "wizard/MainWindowForm.h"

ConnectedPage::ConnectedPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                             NetworkManager *networkManager)
    : PageBase(PageId::Connected, ui, logger, config, parser, networkManager)
{
    const int completion = chosenNetwork().getCompletionBehavior();
    log(QStringLiteral("Completion behavior = ") + QString::number(completion));
    // The status upload the main window has just started may finish first.
    if (completion == ExitOnArrival)
        endRun(0);

    // No list of modifications and no revert are offered.
    m_ui->revert_label->hide();
    m_ui->show_mods_label->hide();

    if (m_config->m_validationSkipped) {
        m_ui->completionLabel->setPixmap(QPixmap(QStringLiteral(":/images/images/warning.gif")));
        m_ui->connected_state->setText(m_config->m_connectedWarning);
    } else {
        m_ui->completionLabel->setPixmap(QPixmap(QStringLiteral(":/images/images/success.gif")));
        m_ui->connected_state->setText(QStringLiteral("You are now connected to the network."));
    }
    // Set on every pass: the form's panel keeps the text of an earlier one.
    m_ui->connectionStateText->setText(m_config->m_migrate ? QString::fromLatin1(ConnectedHeading)
                                                           : QStringLiteral("You are now configured."));

    if (completion <= NetworkCompletion::ShowConnected) {
        NetworkManager networkManager(m_logger);
        m_ui->ip_addr_state->setText(QStringLiteral("Your IP address is ") +
                                     networkManager.getIp4AddressString(m_config->getDevicePath()) +
                                     QStringLiteral("."));
    }
}
