#include "wizard/Helpdesk.h"

#include "core/Logger.h"
#include "core/config/XMLConfigParser.h"
#include "desktop/UrlOpener.h"

#include "ui_Helpdesk.h"

Helpdesk::Helpdesk(QWidget *parent, XMLConfigParser *parser, Logger *logger)
    : QDialog(parent), m_parser(parser), m_logger(logger), m_ui(new Ui::HelpdeskDialog)
{
    m_ui->setupUi(this);
    // Every text is set, empty or not, so the form's placeholders never show.
    m_ui->messageLabel->setText(parser->getContactMessage());
    m_ui->contactName->setText(parser->getContactName());
    m_ui->contactPhone->setText(parser->getContactPhone());
    m_ui->contactEmail->setText(parser->getContactEmail());
    m_ui->contactIM->setText(parser->getContactIm());
    // The address is shown as a link, escaped so that it shows as written; the
    // link's own target is not used (see helpUrlClicked).
    m_ui->contactUrl->setText(QStringLiteral("<a href=\".\">") + parser->getContactUrl().toHtmlEscaped()
                              + QStringLiteral("</a>"));
    setWindowTitle(QStringLiteral("Brightharbour Support"));
    connect(m_ui->contactUrl, &QLabel::linkActivated, this, &Helpdesk::helpUrlClicked);
}

Helpdesk::~Helpdesk()
{
    delete m_ui;
}

void Helpdesk::helpUrlClicked()
{
    UrlOpener::open(m_logger, m_parser->getContactUrl(), QStringLiteral("Unable to launch browser!"));
}
