#include "wizard/pages/PageBase.h"

#include "core/Logger.h"
#include "wizard/MainWindowForm.h"

PageBase::PageBase(int pageId, Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                   NetworkManager *networkManager)
    : QWidget(nullptr),
      m_ui(ui),
      m_logger(logger),
      m_config(config),
      m_parser(parser),
      m_networkManager(networkManager),
      m_pageId(pageId)
{
}

PageBase::~PageBase() = default;

void PageBase::activate(bool) {}

void PageBase::refresh() {}

int PageBase::getNextPage()
{
    return m_nextPage;
}

void PageBase::log(const QString &text) const
{
    if (m_logger)
        m_logger->log(text);
}

QWidget *PageBase::mainWindow() const
{
    return m_ui ? m_ui->centralWidget->window() : nullptr;
}
