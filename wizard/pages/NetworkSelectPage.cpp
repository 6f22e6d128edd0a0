#include "wizard/pages/NetworkSelectPage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/RoutingRule.h"
#include "core/config/XMLConfigParser.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/NetNamePainter.h"
#include "wizard/pages/NetworkNameDelegate.h"
#include "wizard/pages/PresetCredentials.h"

#include <QMessageBox>

namespace {

// Where an entry keeps the index of its network item: with hidden items left
// out, the row is not that index.
constexpr int NetworkIndexRole = Qt::UserRole;

} // namespace

NetworkSelectPage::NetworkSelectPage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                     XMLConfigParser *parser, NetworkManager *networkManager)
    : PageBase(PageId::NetworkList, ui, logger, config, parser, networkManager)
{
    fillNetworkList();
    connect(m_ui->networkselect_continue, &QPushButton::clicked, this, &NetworkSelectPage::slotContinueClicked);
}

NetworkSelectPage::~NetworkSelectPage()
{
    disconnect(m_ui->networkselect_continue, nullptr, this, nullptr);
}

void NetworkSelectPage::refresh()
{
    log(QStringLiteral("Called NetworkSelectPage update."));
    fillNetworkList();
}

// Every item of the document is listed in document order, also those without
// a profile for this machine; choosing one of those ends on page 9.
void NetworkSelectPage::fillNetworkList()
{
    QListWidget *list = m_ui->networkSelect;
    list->clear();
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form's list outlives the page: the delegate belongs to the list.
    if (!dynamic_cast<NetworkNameDelegate *>(list->itemDelegate()))
        list->setItemDelegate(new NetworkNameDelegate(list));

    const QStringList names = m_parser->getNetworkItemNames();
    const QStringList descriptions = m_parser->getNetworkItemDescriptions();
    const QList<bool> hidden = m_parser->getNetworkItemHiddenFlags();
    const bool showHidden = m_config->getShowHiddenNetworks();
    for (int index = 0; index < names.size(); ++index) {
        if (hidden.value(index) && !showHidden)
            continue;
        auto *entry = new QListWidgetItem(list);
        entry->setData(Qt::DisplayRole, QVariant::fromValue(NetNamePainter(names[index], descriptions.value(index))));
        entry->setData(NetworkIndexRole, index);
    }
}

void NetworkSelectPage::slotContinueClicked()
{
    QListWidgetItem *entry = m_ui->networkSelect->currentItem();
    if (m_ui->networkSelect->selectedItems().isEmpty() || !entry) {
        QMessageBox::information(mainWindow(), QStringLiteral("Selection Needed"),
                                 QStringLiteral("You must select a network to join before continuing."));
        log(QStringLiteral("User attempted to move to the next widget without selecting a network."));
        return;
    }

    const int index = entry->data(NetworkIndexRole).toInt();
    m_config->setNetworkIndex(index);
    const NetworkItem item = m_parser->getNetworkItem(index);
    log(QStringLiteral("Selected network '") + item.getName() + QStringLiteral("'."));

    m_nextPage = RoutingRule::nextPageForNetwork(m_parser, m_config, m_logger);
    // When the user must pick the adapter, that page copies the presets.
    if (m_nextPage == PageId::Message || m_nextPage == PageId::Credentials ||
        m_nextPage == PageId::Configuration)
        PresetCredentials::copyFromNetwork(item, m_config, m_logger);

    log(QStringLiteral("Going to page ") + QString::number(m_nextPage));
    emit done();
}
