/*
 * Fills the page's label while it is being constructed and then waits for Retry, which picks the
 * next page and emits done().
 */
#include "wizard/pages/BadConfigPage.h"

#include "core/config/MapVariables.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/AdminText.h"

BadConfigPage::BadConfigPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                             NetworkManager *networkManager)
    : PageBase(PageId::BadConfiguration, ui, logger, config, parser, networkManager)
{
    const QString text = m_parser->getOptionValue(QStringLiteral("400"));
    // Without a text for this option the label keeps what it already shows.
    if (!text.isEmpty()) {
        MapVariables variables(m_config, m_parser, m_logger);
        m_ui->badconfig_label->setText(AdminText::forLabel(variables, text));
    }
    m_ui->adapterSelectWidget->clear();
    connect(m_ui->badconfig_retry_button, &QPushButton::clicked, this, &BadConfigPage::badconfigRetryClicked);
}

BadConfigPage::~BadConfigPage()
{
    // Cut while the object is still a whole BadConfigPage; QObject's own destructor would drop the
    // connection only later.
    disconnect(m_ui->badconfig_retry_button, nullptr, this, nullptr);
}

void BadConfigPage::badconfigRetryClicked()
{
    log(QStringLiteral("User clicked 'Retry' on the bad config widget."));
    // Set before done(), because directly connected slots run inside the emit.
    m_nextPage = PageId::NetworkList;
    emit done();
}
