#pragma once

// A main window for tests: chosen page ids get stand-in pages that record
// their activation and finish or go back when the test says so; the window's
// state between pages is open to the test.

#include "core/Logger.h"
#include "core/config/WizardPages.h"
#include "wizard/MainWindow.h"
#include "wizard/MainWindowForm.h"
#include "wizard/PleaseWait.h"
#include "wizard/ProcessEntry.h"
#include "wizard/pages/PageBase.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Every page id the wizard makes a page for: a window with these as stand-ins
// runs none of its own pages.
inline const QSet<int> AllPages = {PageId::ConfigurationLoad, PageId::NetworkList,   PageId::Adapter,
                                   PageId::Message,           PageId::Credentials,   PageId::Configuration,
                                   PageId::Authentication,    PageId::Connected,     PageId::BadConfiguration,
                                   PageId::InternalError};

// The please-wait notices on show (the window shows one while a support file
// or a log upload is under way).
inline int visiblePleaseWaits()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += qobject_cast<PleaseWait *>(window) && window->isVisible() ? 1 : 0;
    return count;
}

// How the step tabs differ from tab `current` (0 for welcome to 4 for
// connected) being the current one, empty when they do not: its frame in the
// active style and the others in the inactive one, the check image on the
// tabs above it, the arrow on it, no image below.
inline QString stepTabsMismatch(Ui::MainWindow *ui, int current, const QString &activeStyle,
                                const QString &inactiveStyle)
{
    const QFrame *frames[] = {ui->welcome_frame, ui->configure_frame, ui->authenticate_frame,
                              ui->validate_connectivity_frame, ui->connected_frame};
    const QLabel *icons[] = {ui->welcome_icon, ui->configure_icon, ui->authenticate_icon,
                             ui->validate_connection_icon, ui->connected_icon};
    const QImage check(QStringLiteral(":/images/images/ApplicationTabCheck.gif"));
    const QImage arrow =
        QImage(QStringLiteral(":/images/images/ApplicationTabArrow.gif")).convertToFormat(check.format());
    QStringList mismatches;
    for (int i = 0; i < 5; ++i) {
        if (frames[i]->styleSheet() != (i == current ? activeStyle : inactiveStyle))
            mismatches.append(QStringLiteral("tab %1 has the style '%2'").arg(i).arg(frames[i]->styleSheet()));
        const QImage icon = icons[i]->pixmap().toImage().convertToFormat(check.format());
        const bool rightIcon = i < current ? icon == check : i == current ? icon == arrow : icons[i]->pixmap().isNull();
        if (!rightIcon)
            mismatches.append(QStringLiteral("tab %1 has the wrong image").arg(i));
    }
    return mismatches.join(QStringLiteral("; "));
}

class StandInPage : public PageBase
{
public:
    using PageBase::PageBase;
    ~StandInPage() override { log(QStringLiteral("Stand-in page %1 released.").arg(m_pageId)); }

    void activate(bool backEnabled) override
    {
        activated = true;
        backWasEnabled = backEnabled;
        handedOver = m_errText;
    }

    void refresh() override { ++refreshes; }

    void finish(int nextPage, const QString &handOver = QString())
    {
        m_nextPage = nextPage;
        m_errText = handOver;
        emit done();
    }
    void goBack() { emit back(); }

    bool activated = false;
    bool backWasEnabled = false;
    QString handedOver;
    int refreshes = 0;
};

class TestMainWindow : public MainWindow
{
public:
    explicit TestMainWindow(const QString &logPath, const QSet<int> &standIns = QSet<int>())
        : MainWindow(logPath), standInIds(standIns)
    {
    }

    // Page ids that get a stand-in; the others get the wizard's own page.
    QSet<int> standInIds;
    // Every page id a page was made for, in order.
    QList<int> madePages;
    // Whom the start-up checks see: a normal user unless a test says
    // otherwise; unset, the process's real user ids.
    std::optional<bool> rootUser = false;

    StandInPage *standIn() const { return dynamic_cast<StandInPage *>(currentPage()); }
    int currentPageId() const { return currentPage() ? currentPage()->getPageId() : -1; }

    using MainWindow::backList;
    using MainWindow::colourTriplet;
    using MainWindow::configuration;
    using MainWindow::currentPage;
    using MainWindow::form;
    using MainWindow::logger;
    using MainWindow::parser;
    using MainWindow::presetPassword;
    using MainWindow::presetUserName;
    using MainWindow::activeTabStyle;
    using MainWindow::inactiveTabStyle;
    using MainWindow::switchToPage;

    // The arguments as the process would pass them, the program's name left out.
    using MainWindow::parseArguments;
    void parseArguments(const QStringList &arguments)
    {
        QList<QByteArray> bytes;
        QList<char *> argv;
        for (const QString &argument : arguments) {
            bytes.append(argument.toLatin1());
            argv.append(bytes.last().data());
        }
        parseArguments(int(argv.size()), argv.data());
    }

    bool runningAsRoot() const override { return rootUser ? *rootUser : MainWindow::runningAsRoot(); }

protected:
    PageBase *makePage(int pageId) override
    {
        madePages.append(pageId);
        if (standInIds.contains(pageId))
            return new StandInPage(pageId, form(), logger(), configuration(), parser(), networkManager());
        return MainWindow::makePage(pageId);
    }
};

// The entry's options for a whole run in a test's child, kept in `dir`: its
// log, crash report, lock and temporary folder, and a window that reads the
// release files there and sees root when `root` says so.
inline WizardOptions childRunOptions(const QString &dir, bool root)
{
    WizardOptions options;
    options.logPath = dir + QStringLiteral("/wizard.log");
    options.crashReportPath = dir + QStringLiteral("/backtrace.log");
    options.lockPath = dir + QStringLiteral("/wizard.lock");
    options.temporaryFolder = dir + QStringLiteral("/tmp");
    options.makeWindow = [dir, root](const QString &logPath) -> std::unique_ptr<MainWindow> {
        auto window = std::make_unique<TestMainWindow>(logPath);
        window->rootUser = root;
        window->setReleaseFiles({dir + QStringLiteral("/lsb-release"), dir + QStringLiteral("/no-os-release")});
        return window;
    };
    return options;
}
