#include "wizard/pages/CredsPage.h"

#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "desktop/UrlOpener.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/AdminText.h"
#include "wizard/pages/CredsCheck.h"
#include "wizard/pages/PresetCredentials.h"

#include <QFocusEvent>
#include <QMessageBox>

CredsPage::CredsPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                     NetworkManager *networkManager)
    : PageBase(PageId::Credentials, ui, logger, config, parser, networkManager)
{
    connect(m_ui->welcomeContinueButton, &QPushButton::clicked, this, &CredsPage::credsContinueClicked);
    connect(m_ui->welcomeBackButton, &QPushButton::clicked, this, &CredsPage::cacheCreds);
    connect(m_ui->welcomeForgetPassword, &QLabel::linkActivated, this, &CredsPage::credsForgotPasswordClicked);
    connect(m_ui->welcomeViewLabel, &QLabel::linkActivated, this, &CredsPage::credsViewPasswordClicked);
    // Return finishes the user name; a focus loss does so through the event
    // filter (editingFinished would miss a focus loss without a change).
    connect(m_ui->welcomeGetUsername, &QLineEdit::returnPressed, this, &CredsPage::upwLostFocus);
    connect(m_ui->welcomeGetUsername, &QLineEdit::textEdited, this, &CredsPage::fieldChanged);
    connect(m_ui->welcomeGetPassword, &QLineEdit::textEdited, this, &CredsPage::fieldChanged);
    m_ui->welcomeGetUsername->installEventFilter(this);
}

CredsPage::~CredsPage()
{
    m_ui->welcomeGetUsername->removeEventFilter(this);
    for (QObject *sender : std::initializer_list<QObject *>{
             m_ui->welcomeContinueButton, m_ui->welcomeBackButton, m_ui->welcomeForgetPassword,
             m_ui->welcomeViewLabel, m_ui->welcomeGetUsername, m_ui->welcomeGetPassword})
        disconnect(sender, nullptr, this, nullptr);
}

void CredsPage::activate(bool backEnabled)
{
    const NetworkItem item = chosenNetwork();
    m_ui->welcomeBackButton->setVisible(backEnabled);
    showNetworkTexts(item);

    m_ui->welcomeErrorLabel->clear();
    if (!m_errText.isEmpty()) {
        m_ui->welcomeErrorLabel->setText(m_errText);
        m_ui->welcomeErrorLabel->setVisible(true);
        // Shown once: carried on, it would come back on a later visit long
        // after the failure it reports.
        m_errText.clear();
    }
    // View shows the password for this visit only.
    m_ui->welcomeGetPassword->setEchoMode(QLineEdit::Password);
    prefillFields(item);
}

// The network's wording replaces the form's where the network has any.
void CredsPage::showNetworkTexts(const NetworkItem &item)
{
    MapVariables variables(m_config, m_parser, m_logger);
    const struct
    {
        QLabel *label;
        QString text;
    } texts[] = {
        {m_ui->pre_credential_text, item.getPreCredentialText()},
        {m_ui->username_description, item.getUsernameDescription()},
        {m_ui->password_description, item.getPasswordDescription()},
    };
    for (const auto &text : texts) {
        if (!text.text.isEmpty())
            text.label->setText(AdminText::forLabel(variables, text.text));
    }

    const bool hasLink = !item.getPreCredentialLinkName().isEmpty() && !item.getPreCredentialLinkUrl().isEmpty();
    if (hasLink)
        m_ui->welcomeForgetPassword->setText(QStringLiteral("<a href=\".\">") + item.getPreCredentialLinkName() +
                                             QStringLiteral("</a>"));
    m_ui->welcomeForgetPassword->setVisible(hasLink);
}

// The network's defaults first, then what the session holds (command line,
// session file, an earlier visit, presets copied on the way here), which wins.
void CredsPage::prefillFields(const NetworkItem &item)
{
    const QString values[][2] = {
        {item.getDefaultUsername(), PresetCredentials::defaultPassword(item)},
        {m_config->getUserName(), m_config->getPassword()},
    };
    for (const auto &value : values) {
        if (!value[0].isEmpty())
            m_ui->welcomeGetUsername->setText(value[0]);
        if (!value[1].isEmpty())
            m_ui->welcomeGetPassword->setText(value[1]);
    }
}

bool CredsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->welcomeGetUsername && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        upwLostFocus();
    return PageBase::eventFilter(watched, event);
}

// setText is no edit: the styles and the error stay.
void CredsPage::upwLostFocus()
{
    const NetworkItem item = chosenNetwork();
    CredsCheck check(m_logger);
    m_ui->welcomeGetUsername->setText(check.rewriteUserName(
        m_ui->welcomeGetUsername->text(), item.getDefaultUsername(), item.getPreCredentialSuffix(),
        item.getPreCredentialReplacementRegex(), item.getPreCredentialCase()));
}

void CredsPage::fieldChanged()
{
    m_ui->welcomeErrorLabel->clear();
    m_ui->welcomeGetUsername->setStyleSheet(QString::fromLatin1(FieldOk));
    m_ui->welcomeGetPassword->setStyleSheet(QString::fromLatin1(FieldOk));
}

void CredsPage::credsViewPasswordClicked()
{
    log(QStringLiteral("User clicked 'view' link in welcome widget."));
    QLineEdit *password = m_ui->welcomeGetPassword;
    password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

// The browser is started with the address as its one argument and not waited
// for, so the wizard goes on while the browser is open; as root it runs as
// the home's owner (UrlOpener). Any other text (a telephone number, an
// instruction) is shown instead.
void CredsPage::credsForgotPasswordClicked()
{
    log(QStringLiteral("User clicked 'Forgot password' link in welcome widget!"));
    const QString url = chosenNetwork().getPreCredentialLinkUrl();
    if (url.toLower().startsWith(QLatin1String("http"))) {
        log(QStringLiteral("Starting browser : ") + QStringLiteral("xdg-open ") + url);
        UrlOpener::open(m_logger, url, QStringLiteral("Unable to start xdg-open."), UrlOpener::Fallback::None);
        return;
    }
    QMessageBox::information(mainWindow(), QStringLiteral("Information"), url);
}

// The password also becomes a log mask from here on.
void CredsPage::storeCredentials(const QString &userName, const QString &password)
{
    m_logger->addMask(password, QString::fromLatin1(PresetCredentials::PasswordLabel));
    m_config->setUserName(userName);
    m_config->setPassword(password);
}

void CredsPage::cacheCreds()
{
    storeCredentials(m_ui->welcomeGetUsername->text(), m_ui->welcomeGetPassword->text());
    emit back();
}

void CredsPage::showUserNameError()
{
    QString text = m_config->lookupOption(m_parser, QStringLiteral("414"));
    text = text.isEmpty() ? QStringLiteral("The format of the user name is incorrect.")
                          : MapVariables(m_config, m_parser, m_logger).map(text);
    m_ui->welcomeErrorLabel->setText(text);
    m_ui->welcomeGetUsername->setStyleSheet(QString::fromLatin1(FieldInError));
}

// The name is checked as the field holds it: the rewrite ran when the field
// lost the focus to the button.
void CredsPage::credsContinueClicked()
{
    const NetworkItem item = chosenNetwork();
    CredsCheck check(m_logger);
    const QString name = m_ui->welcomeGetUsername->text();
    if (name.isEmpty() || !check.validateUserName(name, item.getPreCredentialRegex())) {
        showUserNameError();
        return;
    }
    m_ui->welcomeErrorLabel->clear();
    m_ui->welcomeGetUsername->setStyleSheet(QString::fromLatin1(FieldOk));

    const QString password = m_ui->welcomeGetPassword->text();
    if (!check.checkPassword(password)) {
        m_ui->welcomeGetPassword->setStyleSheet(QString::fromLatin1(FieldInError));
        m_ui->welcomeErrorLabel->setText(QStringLiteral("The password field must be populated."));
        return;
    }
    m_ui->welcomeGetPassword->setStyleSheet(QString::fromLatin1(FieldOk));
    m_ui->welcomeErrorLabel->clear();

    storeCredentials(name, password);
    m_nextPage = PageId::Configuration;
    emit done();
}
