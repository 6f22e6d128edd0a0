#pragma once

#include "wizard/pages/PageBase.h"

#include <QStringList>

// Page 2: the user picks the adapter to configure, among the devices of the
// kinds the chosen network has profiles for (or, through Show all, every
// wired and wireless device). Continue stores the interface and the network's
// preset credentials, then routes by the second half of the routing rule.
class AdapterSelectPage : public PageBase
{
    Q_OBJECT

public:
    AdapterSelectPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                      NetworkManager *networkManager);
    ~AdapterSelectPage() override;

    void activate(bool backEnabled) override;

    // The row texts for a device kind ("1" wired, "2" wireless, "5" both);
    // m_interfaceNames follows the rows.
    QStringList buildAdapterList(const QString &kind);

private slots:
    void adapterShowAllClicked();
    void adapterContinueClicked();

private:
    // Row n shows the device with interface name m_interfaceNames[n].
    QStringList m_interfaceNames;
};
