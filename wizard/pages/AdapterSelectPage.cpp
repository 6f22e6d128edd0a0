/*
 * Lists the adapters the user may configure and turns the chosen row into the configuration's
 * interface. Filling the list also rebuilds m_interfaceNames, and Continue uses the row number as
 * an index into it, so widget and names must change together. Each way out sets m_nextPage before
 * it emits done().
 */
#include "wizard/pages/AdapterSelectPage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/InterfaceChooser.h"
#include "core/config/RoutingRule.h"
#include "core/config/XMLConfigParser.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/PresetCredentials.h"

#include <QMessageBox>

namespace {

const QString Wired = QStringLiteral("1");
const QString Wireless = QStringLiteral("2");
const QString WiredAndWireless = QStringLiteral("5");

} // namespace

AdapterSelectPage::AdapterSelectPage(Ui::MainWindow *ui, Logger *logger, Configuration *config,
                                     XMLConfigParser *parser, NetworkManager *networkManager)
    : PageBase(PageId::Adapter, ui, logger, config, parser, networkManager)
{
    // The list widget belongs to the shared window and may hold rows from an earlier visit;
    // activate() only appends.
    m_ui->adapterSelectWidget->clear();
    connect(m_ui->adapterselect_back, &QPushButton::clicked, this, &AdapterSelectPage::back);
    connect(m_ui->adapterselect_continue, &QPushButton::clicked, this, &AdapterSelectPage::adapterContinueClicked);
    connect(m_ui->adapterSelectShowAll, &QLabel::linkActivated, this, &AdapterSelectPage::adapterShowAllClicked);
}

AdapterSelectPage::~AdapterSelectPage()
{
    disconnect(m_ui->adapterselect_back, nullptr, this, nullptr);
    disconnect(m_ui->adapterselect_continue, nullptr, this, nullptr);
    disconnect(m_ui->adapterSelectShowAll, nullptr, this, nullptr);
}

void AdapterSelectPage::activate(bool backEnabled)
{
    m_ui->adapterselect_back->setVisible(backEnabled);
    if (!backEnabled)
        log(QStringLiteral("adapter select is the first window.  No back button provided."));

    const int kinds = InterfaceChooser(m_parser, m_config, m_logger).getAcceptedKinds();
    // With no accepted kind there is nothing to offer, so the page leaves from inside activate()
    // and the list stays empty.
    if (kinds == 0) {
        m_nextPage = PageId::BadConfiguration;
        emit done();
        return;
    }
    m_ui->adapterSelectWidget->addItems(buildAdapterList(QString::number(kinds)));
}

// Wired devices first, then wireless ones, each in NetworkManager's order.
QStringList AdapterSelectPage::buildAdapterList(const QString &kind)
{
    const bool all = kind == WiredAndWireless;
    const QStringList wiredNames = all || kind == Wired ? m_config->getInterfaceNames(Wired) : QStringList();
    const QStringList wirelessNames = all || kind == Wireless ? m_config->getInterfaceNames(Wireless) : QStringList();
    // Joined in the order the rows are built: with eth0 wired and wlan0 wireless, row 1 is wlan0.
    m_interfaceNames = wiredNames + wirelessNames;

    QStringList rows;
    for (const QString &name : std::as_const(m_interfaceNames)) {
        rows.append(wiredNames.contains(name) ? QStringLiteral("Wired using '%1'.").arg(name)
                                              : QStringLiteral("Wireless using '%1'.").arg(name));
    }
    return rows;
}

void AdapterSelectPage::adapterShowAllClicked()
{
    log(QStringLiteral("User clicked on 'Show All' on adapter widget."));
    // addItems() appends while buildAdapterList() replaces the names, so without the clear the old
    // rows would shift every index. It also drops the selection, and the user has to pick again.
    m_ui->adapterSelectWidget->clear();
    m_ui->adapterSelectWidget->addItems(buildAdapterList(WiredAndWireless));
}

void AdapterSelectPage::adapterContinueClicked()
{
    log(QStringLiteral("User clicked 'Continue' on adapter widget."));
    const int row = m_ui->adapterSelectWidget->currentRow();
    // currentRow() is -1 when nothing is selected; the page then stays open for another try.
    if (row < 0 || row >= m_interfaceNames.size()) {
        QMessageBox::information(mainWindow(), QStringLiteral("Selection Needed"),
                                 QStringLiteral("Please select the type of connection you would like to set up."));
        return;
    }

    const QString name = m_interfaceNames[row];
    // The interface is stored before the routing call below, which gets no name of its own and has
    // just the configuration to go by.
    m_config->selectInterface(name);
    PresetCredentials::copyFromNetwork(chosenNetwork(), m_config, m_logger);

    m_nextPage = RoutingRule::nextPageForInterface(m_parser, m_config, m_logger);
    // Show all lists devices of kinds the network has no profile for.
    if (m_config->getProfileIndex() < 0) {
        log(QStringLiteral("Unable to find a matching profile for interface '") + name + QStringLiteral("'."));
        // Replaces the page the routing call returned, since a negative profile index means no
        // profile fits this adapter.
        m_nextPage = PageId::BadConfiguration;
    } else {
        log(QStringLiteral("Configuring for adapter '") + name + QStringLiteral("'."));
    }
    // Comes last because the main window deletes a page while it handles done(), so no member may
    // be used afterwards.
    emit done();
}
