/*
 * Drives the wizard as a chain of pages, one page object at a time in m_currentPage. setStartPage
 * builds the engines and opens the first page; switchToPage finds the page's row, makes the
 * object, and showPage connects and activates it. When a page reports done, widgetDone asks it for
 * the next id, deletes it and switches again, while Back takes its target from m_backList. Workers
 * can outlive their page in m_workers, and the destructor waits for them before the engines and
 * the log go.
 */
#include "wizard/MainWindow.h"

#include "core/HardwareConfig.h"
#include "core/PropertiesReader.h"
#include "core/config/Configuration.h"
#include "core/config/MapVariables.h"
#include "core/config/NetworkItem.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/NetworkManager.h"
#include "server/CreateTroubleTicket.h"
#include "server/RemoteUpload.h"
#include "wizard/MainWindowForm.h"
#include "wizard/Panels.h"
#include "wizard/PleaseWait.h"
#include "wizard/ProcessExit.h"
#include "wizard/pages/AdapterSelectPage.h"
#include "wizard/pages/AdminText.h"
#include "wizard/pages/AuthenticatePage.h"
#include "wizard/pages/BadConfigPage.h"
#include "wizard/pages/ConfigurationLoadPage.h"
#include "wizard/pages/ConnectedPage.h"
#include "wizard/pages/CredsPage.h"
#include "wizard/pages/DoConfigPage.h"
#include "wizard/pages/InternalErrorPage.h"
#include "wizard/pages/NetworkSelectPage.h"
#include "wizard/pages/PageBase.h"
#include "wizard/pages/PresetCredentials.h"
#include "wizard/pages/StepTabs.h"
#include "wizard/pages/UserMessagePage.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QMovie>
#include <QTimer>

#include <cstring>
#include <utility>

// One row per page: the panel of processStack it shows, its step tab, whether
// the loading animation runs, and how the page object is made.
struct MainWindow::PageRow
{
    // The PageId value that switchToPage is called with.
    int id;
    int panel;
    StepTab tab;
    bool animated;
    // Called on the window through this pointer, so a row needs no state of its own and the table
    // can be static.
    PageBase *(MainWindow::*make)();
};

namespace {

// Decimal red, green and blue, ready to go inside rgb().
const char *const DefaultColour = "230,225,207";

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    construct();
}

// The logger gets its path in the initialiser because construct already logs.
MainWindow::MainWindow(const QString &logPath, QWidget *parent) : QMainWindow(parent), m_logger(logPath)
{
    construct();
}

void MainWindow::construct()
{
    // The images live in the wizard library, a static library.
    Q_INIT_RESOURCE(images);
    // The linker may drop a static library's resource objects that nothing refers to; this call
    // refers to them, so that the ":/" paths resolve.
    Q_INIT_RESOURCE(eula);

    // The window's colour goes on before the form's widgets exist: set later,
    // it would polish every widget of the form once more (the form has no
    // style sheet of its own on the window for that reason).
    m_resources = std::make_unique<PropertiesReader>(&m_logger, QStringLiteral("resources.properties"));
    // An empty value gives DefaultColour; "E6E1CF" would give the same 230,225,207.
    setStyleSheet(QStringLiteral("background-color: rgb(%1);").arg(colourTriplet(m_resources->getValueByNumber(260))));
    m_ui = new Ui::MainWindow;
    m_ui->setupUi(this);

    // The button belongs to the form, not to a page, so it is connected once here and not on each
    // switch.
    connect(m_ui->connectedDoneButton, &QPushButton::clicked, this, &MainWindow::connectedDoneClicked);

    // All four labels share one movie, so a single start or stop in showPage acts on each of them.
    m_loadingMovie = std::make_unique<QMovie>(QStringLiteral(":/images/images/loading.gif"));
    for (QLabel *label : {m_ui->configureWorkingLabel, m_ui->validateLoadingLabel, m_ui->authenticateLoadingLabel,
                          m_ui->configSpinner})
        label->setMovie(m_loadingMovie.get());

    connectMenus();
    applyColourScheme();
    // Runs during construction, so a user name or password that parseArguments reads later
    // replaces the one from the file.
    loadSessionFile();

    // Remembers the children the window has now; the destructor treats every later one as added at
    // run time and deletes it early.
    m_formChildren = children();
}

MainWindow::~MainWindow()
{
    // Workers use the engines and the log; pages, dialogs and uploads may log
    // on their way out. All of them go while the log and the engines exist.
    // The page goes first: it hands its workers to the register and releases
    // one that waits for the page to answer it.
    releaseCurrentPage();
    // Asked only after the page has gone, since the page hands over its workers on its way out.
    const QStringList running = m_workers.runningDescriptions();
    if (!running.isEmpty()) {
        m_logger.log(
            QStringLiteral("The window is closed; waiting for %1 to end.").arg(running.join(QStringLiteral(", "))));
    }
    m_workers.waitForAll();
    delete m_statusUpload;
    QList<QPointer<QObject>> added;
    for (QObject *child : children()) {
        // Layouts are left to the window's own destruction.
        if (!m_formChildren.contains(child) && !qobject_cast<QLayout *>(child))
            added.append(child);
    }
    for (const QPointer<QObject> &child : std::as_const(added))
        delete child.data(); // null when a sibling's destructor took it already
    // Goes after the pages and dialogs, which may hold its pointer, and before the logger that it
    // was given.
    m_networkManager.reset();
    // The form's widgets live on until the base class destructor. Without the disconnects, a
    // signal sent on their way out could reach a slot that uses the deleted m_ui.
    disconnect(m_ui->connectedDoneButton, nullptr, this, nullptr);
    for (QAction *action : findChildren<QAction *>())
        disconnect(action, nullptr, this, nullptr);
    // Frees only the structure of pointers; the widgets are the window's children.
    delete m_ui;
}

void MainWindow::connectMenus()
{
    const struct
    {
        QAction *action;
        void (MainWindow::*slot)();
    } entries[] = {
        {m_ui->actionExit, &MainWindow::fileQuit},
        {m_ui->actionStart_Over, &MainWindow::optionStartOver},
        {m_ui->actionShow_Hidden_Networks, &MainWindow::optionShowHiddenNetworks},
        {m_ui->actionGenerate_Support_File_2, &MainWindow::optionGenerateSupport},
        {m_ui->actionShow_Log_2, &MainWindow::optionShowLog},
        {m_ui->action_Take_Screenshot, &MainWindow::optionTakeScreenshot},
        {m_ui->action_Upload_Log_Data, &MainWindow::optionUploadLog},
        {m_ui->actionNetwork_Helpdesk_Contact_Information, &MainWindow::helpNetworkHelpdesk},
        {m_ui->actionAbout_Brightharbour, &MainWindow::helpAbout},
    };
    // Each entry is connected through the table, so a new menu action needs only a row there.
    for (const auto &entry : entries)
        connect(entry.action, &QAction::triggered, this, entry.slot);
    // Stays hidden until updateUploadEntry finds the flag set for the chosen network.
    m_ui->action_Upload_Log_Data->setVisible(false);
}

// session.properties may preset the credentials; the reader keeps the line
// break that ends a value, hence the removal.
void MainWindow::loadSessionFile()
{
    PropertiesReader session(&m_logger, QStringLiteral("session.properties"));
    const QString guid = session.getValue(QStringLiteral("enrollmentGuid"));
    if (!guid.isEmpty()) {
        // Works on a copy because remove changes the string in place: "abc\r\n" becomes "abc".
        m_presetUserName = QString(guid).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        m_logger.log(QStringLiteral("Loaded enrollment GUID from session file."));
    }
    const QString token = session.getValue(QStringLiteral("authorizationToken"));
    if (!token.isEmpty()) {
        m_presetPassword = QString(token).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // The mask is registered before anything more is logged, and with the line break gone, so
        // that it is the bare token.
        m_logger.addMask(m_presetPassword, QString::fromLatin1(PresetCredentials::PasswordLabel));
        m_logger.log(QStringLiteral("Loaded authorization token from session file."));
    }
}

// Every index is examined, the program name and option values included, so a
// value may itself be read as an option. The password's bytes are overwritten
// only after the scan, so that the scan sees the arguments as given.
void MainWindow::parseArguments(int argc, char **argv)
{
    QList<int> passwordIndexes;
    QStringList passwords;
    // With "-password -username x" the password becomes "-username", and the next step still takes
    // "x" as the user name.
    for (int i = 0; i < argc; ++i) {
        if (!argv[i])
            continue;
        // Null for the last argument. QString::fromLatin1 turns that into an empty string, so a
        // trailing option clears the preset, which setStartPage then does not pass on.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(argv[i], "-username") == 0) {
            m_presetUserName = QString::fromLatin1(value);
        } else if (std::strcmp(argv[i], "-password") == 0) {
            m_presetPassword = QString::fromLatin1(value);
            // With a repeated option the last value wins, but each one is kept here for masking.
            passwords.append(m_presetPassword);
            if (value)
                passwordIndexes.append(i + 1);
        }
    }
    // An earlier value is no less a secret for having been replaced.
    for (const QString &password : std::as_const(passwords))
        m_logger.addMask(password, QString::fromLatin1(PresetCredentials::PasswordLabel));
    // Zeroes the text up to its terminator, so the argument stays in argv as an empty string.
    for (int index : std::as_const(passwordIndexes))
        std::memset(argv[index], 0, std::strlen(argv[index]));
}

// Builds the engines whose pointers newPage hands to each page, so it has to run before any
// switchToPage. The command line must have been parsed by then, as the presets are passed on here.
void MainWindow::setStartPage()
{
    m_logger.log(QStringLiteral("Setting start page."));
    setLogo();
    setWindowIcon(QIcon(QStringLiteral(":/images/images/ApplicationIcon.png")));

    m_parser = std::make_unique<XMLConfigParser>(&m_logger, m_releaseFiles);
    m_configuration = std::make_unique<Configuration>(&m_logger, m_releaseFiles);
    // An empty preset is not passed on, so it cannot overwrite what the configuration holds.
    if (!m_presetUserName.isEmpty())
        m_configuration->setUserName(m_presetUserName);
    if (!m_presetPassword.isEmpty())
        m_configuration->setPassword(m_presetPassword);
    m_hardwareConfig = std::make_unique<HardwareConfig>(&m_logger);
    // A borrowed pointer: the window keeps the ownership.
    m_configuration->m_hardwareConfig = m_hardwareConfig.get();
    m_networkManager = std::make_unique<NetworkManager>(&m_logger);

    // Whatever is said now is said over page 0's panel, not over the panel
    // the form happens to open on.
    m_ui->processStack->setCurrentIndex(findPageRow(PageId::ConfigurationLoad)->panel);
    m_loadingMovie->start();
    // The list comes back owned by the caller, and the unique_ptr frees it. Null means that the
    // daemon did not answer; an empty list is not treated as an error.
    const std::unique_ptr<QStringList> devices(m_networkManager->getDevices());
    if (!devices) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("The Network Manager daemon is not running.  Please start it and run "
                                             "this program again. "));
        endProcess(ExitStatus::NetworkManagerNotRunning);
    }
    // The root warning waits for the answer above: while that box is open,
    // its own event loop would put the warning over it. Page 0 loads
    // meanwhile, but goes no further before the answer.
    m_startQuestionPending = runningAsRoot();
    // The timer fires from the event loop and not here, so the switch to the first page below
    // starts before the checks.
    QTimer::singleShot(0, this, &MainWindow::slotStartupChecks);
    switchToPage(PageId::ConfigurationLoad);
}

const MainWindow::PageRow *MainWindow::findPageRow(int pageId)
{
    // Built once and shared; a page without a row here cannot be opened.
    static const PageRow rows[] = {
        {PageId::ConfigurationLoad, Panel::LoadConfig, StepTab::Welcome, true,
         &MainWindow::newPage<ConfigurationLoadPage>},
        {PageId::NetworkList, Panel::NetworkSelection, StepTab::Welcome, false,
         &MainWindow::newPage<NetworkSelectPage>},
        {PageId::Adapter, Panel::AdapterSelect, StepTab::Welcome, false,
         &MainWindow::newPage<AdapterSelectPage>},
        {PageId::Message, Panel::Message, StepTab::Welcome, false,
         &MainWindow::newPage<UserMessagePage>},
        {PageId::Credentials, Panel::Credentials, StepTab::Welcome, false,
         &MainWindow::newPage<CredsPage>},
        {PageId::Configuration, Panel::Configure, StepTab::Configure, true,
         &MainWindow::newPageWithDeadline<DoConfigPage>},
        {PageId::Authentication, Panel::Authenticate, StepTab::Authenticate, true,
         &MainWindow::newPageWithDeadline<AuthenticatePage>},
        {PageId::Connected, Panel::Connected, StepTab::Connected, false,
         &MainWindow::newPage<ConnectedPage>},
        {PageId::BadConfiguration, Panel::ConfigNotFound, StepTab::Welcome, false,
         &MainWindow::newPage<BadConfigPage>},
        {PageId::InternalError, Panel::AttemptFailed, StepTab::Welcome, false,
         &MainWindow::newPage<InternalErrorPage>},
    };
    // The id is compared row by row, so the order of the rows does not matter.
    for (const PageRow &row : rows) {
        if (row.id == pageId)
            return &row;
    }
    // Null makes switchToPage refuse the id.
    return nullptr;
}

// The page gets borrowed pointers to the form and the engines. The new object belongs to the
// window, which deletes it in releaseCurrentPage.
template <class PageClass> PageBase *MainWindow::newPage()
{
    return new PageClass(m_ui, &m_logger, configuration(), parser(), networkManager());
}

// For the pages that also take a time limit; their constructors need the deadline as a sixth
// argument.
template <class PageClass> PageBase *MainWindow::newPageWithDeadline()
{
    return new PageClass(m_ui, &m_logger, configuration(), parser(), networkManager(), m_requestDeadlineMs);
}

PageBase *MainWindow::makePage(int pageId)
{
    const PageRow *row = findPageRow(pageId);
    return row ? (this->*row->make)() : nullptr;
}

// The previous page must have been released by now, as showPage overwrites m_currentPage without
// deleting it. Both widgetDone and anyBackButtonClicked do so just before they call this.
void MainWindow::switchToPage(int pageId)
{
    resetTabStyles();
    m_logger.log(QStringLiteral("Moving to widget %1.").arg(pageId));

    const PageRow *row = findPageRow(pageId);
    // An id without a row shows a message and leaves the panel as it was.
    if (!row) {
        refuseSwitch(pageId);
        return;
    }
    // Reported on the way in, before the page object exists.
    if (pageId == PageId::Connected)
        sendStatus(ConnectedStatus);
    if (pageId == PageId::ConfigurationLoad)
        m_logger.log(QStringLiteral("Loading configuration page."));
    PageBase *page = makePage(pageId);
    if (!page) {
        refuseSwitch(pageId);
        return;
    }
    showPage(*row, page);
}

void MainWindow::showPage(const PageRow &row, PageBase *page)
{
    // Sent ahead of activate, so before the page begins its own work.
    if (row.id == PageId::Credentials || row.id == PageId::Configuration)
        sendInitialData();
    // Emptied before activate below is told whether there is a way back, so these two pages are
    // opened with none.
    if (row.id == PageId::BadConfiguration || row.id == PageId::InternalError)
        m_backList.clear();
    StepTabs::makeCurrent(m_ui, row.tab, m_activeTabStyle);
    m_ui->processStack->setCurrentIndex(row.panel);
    if (row.animated)
        m_loadingMovie->start();
    else
        m_loadingMovie->stop();

    // Set before the signals are connected, because widgetDone and anyBackButtonClicked find the
    // page through this member.
    m_currentPage = page;
    page->setWorkerRegister(&m_workers);
    // The text is for the page it was handed to; a later page (Start Over,
    // Change Credentials) must not show it again.
    page->m_errText = m_handOverText;
    // Used once: the text reaches the first page shown after it was stored and no other.
    m_handOverText.clear();
    connect(page, &PageBase::done, this, &MainWindow::widgetDone);
    connect(page, &PageBase::back, this, &MainWindow::anyBackButtonClicked);
    // Comes last, so that a page which finishes at once already has its register, its text and its
    // connections.
    page->activate(!m_backList.isEmpty());
}

void MainWindow::refuseSwitch(int pageId)
{
    // Null when the id has no named panel, which leads to the general message instead.
    const char *panel = Panel::refusedPanelName(pageId);
    if (panel) {
        QMessageBox::critical(this, QStringLiteral("Programming Error"),
                              QStringLiteral("The program attempted to make a global switch to the '%1' page.  "
                                             "This isn't allowed.")
                                  .arg(QLatin1String(panel)));
    } else {
        QMessageBox::critical(this, QStringLiteral("Unknown Page"),
                              QStringLiteral("There was a request to switch to an known widget!  This is a bug in "
                                             "the code, please report it to support!"));
    }
}

// Runs the work at once unless the window is a MainWindow whose root question is still open. A
// null window or one of another class therefore never delays it.
void MainWindow::afterStartQuestion(QWidget *window, QObject *context, std::function<void()> then)
{
    auto *mainWindow = qobject_cast<MainWindow *>(window);
    if (mainWindow && mainWindow->m_startQuestionPending) {
        // The context is held weakly, so work for a page deleted in the meantime is dropped and
        // not called.
        mainWindow->m_afterStartQuestion.append({QPointer<QObject>(context), std::move(then)});
        return;
    }
    then();
}

// Yes lets what waited go on, each from the event loop once the box has
// gone; No ends the run before anything was checked, written or sent.
void MainWindow::startQuestionAnswered(QMessageBox::StandardButton answer)
{
    // Cleared first, so that work started from here on is no longer queued.
    m_startQuestionPending = false;
    // The member is emptied before anything is run. After No, the local list is simply dropped and
    // none of its work is done.
    const auto waiting = std::exchange(m_afterStartQuestion, {});
    if (answer != QMessageBox::Yes) {
        m_logger.log(QStringLiteral("The user chose not to run as root."));
        close();
        return;
    }
    m_logger.log(QStringLiteral("----->  !!!!!!  The user chose to continue to run as root!"));
    for (const auto &[context, then] : waiting) {
        // The timer is tied to the context too, so work whose object dies before the timer fires
        // is not run either.
        if (context)
            QTimer::singleShot(0, context.data(), then);
    }
}

// With no worker running it returns and the normal shutdown follows; otherwise it ends the process
// with the given status instead of waiting as the destructor does.
void MainWindow::endUnfinishedWork(int status)
{
    const QStringList running = m_workers.runningDescriptions();
    if (running.isEmpty())
        return;
    m_logger.log(QStringLiteral("The window is closed; ending %1.").arg(running.join(QStringLiteral(", "))));
    endProcess(status);
}

// Takes a plain widget so that the caller need not know the window's class; a window of another
// class is ignored.
void MainWindow::setExitStatus(QWidget *window, int status)
{
    if (auto *mainWindow = qobject_cast<MainWindow *>(window))
        mainWindow->m_exitStatus = status;
}

void MainWindow::widgetDone()
{
    PageBase *page = m_currentPage;
    // Both signals are cut first: a message box below runs its own event loop, and a second done
    // or back must not start another switch from there.
    disconnect(page, &PageBase::done, this, &MainWindow::widgetDone);
    disconnect(page, &PageBase::back, this, &MainWindow::anyBackButtonClicked);
    // Read while the page still exists, since it is deleted further down.
    const int next = page->getNextPage();

    switch (page->getPageId()) {
    case PageId::ConfigurationLoad:
        // Once the load page is done, the captions and the banner can be taken from the
        // configuration.
        setStaticLabels();
        takeIdentifiers();
        break;
    case PageId::NetworkList:
    case PageId::Adapter:
    case PageId::Message:
        // Only these three pages can be returned to. Going from NetworkList over Message to
        // Credentials leaves NetworkList and Message in the list, so Back opens Message.
        m_backList.append(page->getPageId());
        m_logger.log(QStringLiteral("Adding page %1").arg(page->getPageId()));
        break;
    case PageId::Credentials:
        sendStatus(CredentialsDoneStatus);
        m_logger.log(QStringLiteral("Got credentials."));
        break;
    default:
        break;
    }

    // A negative id can have no page, so the window closes instead of switching.
    if (next < 0) {
        QMessageBox::critical(this, QStringLiteral("Programming Error"),
                              QStringLiteral("The page class didn't return a valid page to continue on to!"));
        close();
        releaseCurrentPage();
        return;
    }
    // The page is not released here; it stays in m_currentPage until the destructor deletes it.
    if (next == PageId::CloseWizard) {
        close();
        return;
    }
    updateUploadEntry(next);
    // Copied before the page is deleted; showPage gives it to the next one.
    m_handOverText = page->m_errText;
    releaseCurrentPage();
    switchToPage(next);
}

void MainWindow::anyBackButtonClicked()
{
    if (m_backList.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Programmer Error"),
                              QStringLiteral("Somehow the back button was enabled when it shouldn't have been.  "
                                             "Please report this to the developer!"));
        // Leaves before the disconnects, so the current page stays connected and usable.
        return;
    }
    disconnect(m_currentPage, &PageBase::done, this, &MainWindow::widgetDone);
    disconnect(m_currentPage, &PageBase::back, this, &MainWindow::anyBackButtonClicked);
    // Taking the entry out keeps the list free of repeats: from NetworkList, Message it leaves
    // NetworkList, and Message adds itself again when it is done.
    const int target = m_backList.takeLast();
    m_logger.log(QStringLiteral("Going back to %1").arg(target));
    m_logger.log(QStringLiteral("%1 items in the back list.").arg(m_backList.size()));
    m_logger.log(QStringLiteral("User clicked 'back' button."));
    releaseCurrentPage();
    switchToPage(target);
}

void MainWindow::releaseCurrentPage()
{
    delete m_currentPage;
    // Reset so that a second call, such as the destructor's after widgetDone has released the
    // page, deletes null and does nothing.
    m_currentPage = nullptr;
}

// The log-upload entry follows the chosen network's upload flags.
void MainWindow::updateUploadEntry(int nextPage)
{
    // On the way to these pages the entry keeps the state it has.
    if (nextPage <= PageId::NetworkList || nextPage == PageId::BadConfiguration || !m_configuration)
        return;
    const int index = m_configuration->getNetworkIndex();
    // A negative index means that no network is chosen, so there are no flags to read.
    if (index < 0)
        return;
    const int flags = m_parser->getNetworkItem(index).getEnableRemoteUpload();
    m_logger.log(QStringLiteral("Upload value (1) : %1").arg(flags));
    // The value is a set of bits, and only the UploadLogEntry bit decides here.
    m_ui->action_Upload_Log_Data->setVisible((flags & NetworkItem::UploadLogEntry) != 0);
}

// Copies both ids into the configuration, where the code that gets only its pointer can read them.
void MainWindow::takeIdentifiers()
{
    m_configuration->m_clientId = m_hardwareConfig->getClientId();
    m_logger.log(QStringLiteral("Client ID : ") + m_configuration->m_clientId);
    m_configuration->m_sessionId = m_hardwareConfig->getSessionId();
    m_logger.log(QStringLiteral("Session ID : ") + m_configuration->m_sessionId);
}

// Step tabs, colours, logo and static texts.

QString MainWindow::colourTriplet(const QString &value)
{
    if (value.isEmpty())
        return QString::fromLatin1(DefaultColour);
    // Reads the first six characters in pairs: "FF8000" gives 255,128,0. A trailing line break is
    // not looked at, and a pair cut short counts as 0, so "FF" gives 255,0,0.
    return QStringLiteral("%1,%2,%3")
        .arg(hexPairValue(value.mid(0, 2)))
        .arg(hexPairValue(value.mid(2, 2)))
        .arg(hexPairValue(value.mid(4, 2)));
}

int MainWindow::hexPairValue(const QString &pair)
{
    const auto digit = [](QChar c) {
        // A character outside Latin-1 becomes 0 here and so falls through to -1.
        const char ascii = c.toLatin1();
        return ascii >= '0' && ascii <= '9'   ? ascii - '0'
               : ascii >= 'a' && ascii <= 'f' ? ascii - 'a' + 10
               : ascii >= 'A' && ascii <= 'F' ? ascii - 'A' + 10
                                              : -1;
    };
    // The size is tested first, as pair[1] does not exist in a shorter string.
    if (pair.size() != 2 || digit(pair[0]) < 0 || digit(pair[1]) < 0)
        return 0;
    // "1f" gives 1 * 16 + 15 = 31.
    return digit(pair[0]) * 16 + digit(pair[1]);
}

void MainWindow::applyColourScheme()
{
    // Goes through colourTriplet, so each key with an empty value falls back to DefaultColour.
    const auto colour = [this](int key) { return colourTriplet(m_resources->getValueByNumber(key)); };

    const QString separator =
        QStringLiteral("border-color : rgb(%1); border-style : solid; border-width : 2px;").arg(colour(257));
    // The two tab styles are only built here; they are applied on every page switch.
    m_inactiveTabStyle = QStringLiteral("background : rgb(%1); color: rgb(%2); border-top-left-radius : 6px; "
                                        "border-bottom-left-radius : 6px; border-width : 1px; border-style : solid; "
                                        "border-color : rgb(%3);")
                             .arg(colour(254), colour(253), colour(255));
    m_activeTabStyle = QStringLiteral("background : rgb(%1); color: rgb(%2); border-top-left-radius : 6px; "
                                      "border-bottom-left-radius : 6px; border-style : solid; border-width : 1px; "
                                      "border-color : rgb(%3); border-right-style : none")
                           .arg(colour(251), colour(250), colour(252));

    const QString corner = m_resources->getValueByNumber(266);
    m_logger.log(QStringLiteral("Corner style = ") + corner);
    // Only "0" on a line of its own (the reader keeps the line break) squares the corners.
    const bool square = corner == QLatin1String("0\n");
    if (square)
        m_logger.log(QStringLiteral("Square borders."));
    // The radius is 0 for square corners and 40 pixels for any other value, an empty one included.
    m_ui->processStack->setStyleSheet(QStringLiteral("background: white; border-radius : %1px; border-color : "
                                                     "rgb(%2); border-width : 1px; border-style : solid")
                                          .arg(square ? 0 : 40)
                                          .arg(colour(259)));

    // The lines are listed by name, so one added to the form keeps its own look until it is
    // entered here.
    const QList<QFrame *> lines = {
        m_ui->topGrayLine,      m_ui->topGrayLine_2,    m_ui->topGrayLine_3,    m_ui->topGrayLine_4,
        m_ui->topGrayLine_5,    m_ui->topGrayLine_6,    m_ui->topGrayLine_7,    m_ui->topGrayLine_8,
        m_ui->topGrayLine_9,    m_ui->topGrayLine_10,   m_ui->topGrayLine_11,   m_ui->topGrayLine_12,
        m_ui->topGrayLine_13,   m_ui->bottomGrayLine,   m_ui->bottomGrayLine_2, m_ui->bottomGrayLine_3,
        m_ui->bottomGrayLine_4, m_ui->bottomGrayLine_5, m_ui->bottomGrayLine_6, m_ui->bottomGrayLine_7,
        m_ui->midGrayLine_3,
    };
    for (QFrame *line : lines)
        line->setStyleSheet(separator);
}

void MainWindow::resetTabStyles()
{
    StepTabs::resetStyles(m_ui, m_inactiveTabStyle);
}

// The logo files sit beside the program, not in the current directory.
void MainWindow::setLogo()
{
    const QString files = QCoreApplication::applicationDirPath() + QStringLiteral("/files/");
    const QPixmap gif(files + QStringLiteral("logo.gif"));
    const QPixmap jpeg(files + QStringLiteral("logo.jpg"));
    setWindowTitle(QStringLiteral("Brightharbour by Quillmere Networks, Inc."));
    // A file that is missing or unreadable loads as a null pixmap. The GIF wins over the JPEG, and
    // with neither the label keeps what the form gave it.
    if (!gif.isNull())
        m_ui->brandImage->setPixmap(gif);
    else if (!jpeg.isNull())
        m_ui->brandImage->setPixmap(jpeg);
}

void MainWindow::setStaticLabels()
{
    // Must be made after the configuration has been loaded, since the captions are looked up in it
    // and in the parser.
    MapVariables variables(m_configuration.get(), m_parser.get(), &m_logger);
    m_logger.log(QStringLiteral("Set 'static' window labels."));
    const struct
    {
        QLabel *label;
        const char *option;
    } captions[] = {
        {m_ui->welcome_label, "300"},
        {m_ui->configure_label, "302"},
        {m_ui->authenticate_label, "306"},
        {m_ui->validate_connectivity_label, "307"},
        {m_ui->connected_label, "308"},
    };
    for (const auto &caption : captions) {
        const QString text = m_configuration->lookupOption(m_parser.get(), QString::fromLatin1(caption.option));
        // An empty option leaves the caption that the form came with.
        if (!text.isEmpty())
            caption.label->setText(AdminText::forLabel(variables, text));
    }
    setWelcomeBanners(m_parser->getWelcomeTitle());
}

// Takes the title by value because the replacement below changes it.
void MainWindow::setWelcomeBanners(QString newbanner)
{
    m_logger.log(QStringLiteral("Set welcome banners."));
    // "Welcome//Campus" is shown on two lines.
    newbanner.replace(QStringLiteral("//"), QStringLiteral("\n"));
    // The banners on the different panels are all set now, so a page switch need not touch them.
    for (QLabel *banner :
         {m_ui->networkWelcomeBanner, m_ui->networkWelcomeBanner_2, m_ui->networkWelcomeBanner_3,
          m_ui->networkWelcomeBanner_4, m_ui->networkWelcomeBanner_5, m_ui->networkWelcomeBanner_6,
          m_ui->networkWelcomeBanner_7, m_ui->networkWelcomeBanner_8, m_ui->networkWelcomeBanner_9,
          m_ui->badConfigWelcomeBanner, m_ui->toFixWelcomeBanner, m_ui->failedBanner, m_ui->failedBanner_2}) {
        banner->setWordWrap(true);
        banner->setText(newbanner);
    }
}

