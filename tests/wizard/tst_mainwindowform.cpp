// The main window's form as the pages rely on it: every object they address by
// name with its class, the thirteen panels in order, the fixed size, the menus;
// and the colours, tabs and banners the main window lays over it.
#include "TestMainWindow.h"

#include "wizard/MainWindowForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

// Builds a fresh TestMainWindow for each test and reads its widgets through window.form() or by
// object name, without showing the window or starting its pages. The expected values therefore
// describe the window as its constructor leaves it, except where a test resizes it or sets the
// banners itself. The tests share only the log path in m_dir and do not depend on each other's
// results. The colour test also touches process-wide state: it switches the current directory
// while the window is constructed and switches back before checking, with its rows coming from
// colourScheme_data().
class TestMainWindowForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath(QStringLiteral("wizard.log")); }

    // An entry that opens a submenu is listed under the menu's object name, not its action's, so
    // one expected list can mix both kinds, as in {"actionStart_Over", "menuSupport"}. Nothing is
    // filtered out: a separator would add an entry of its own, and hidden actions are listed too.
    static QStringList actionNames(const QList<QAction *> &actions)
    {
        QStringList names;
        for (QAction *action : actions)
            names.append(action->menu() ? action->menu()->objectName() : action->objectName());
        return names;
    }

private slots:
    void objectsByNameAndClass()
    {
        // Each group pairs one class with the object names that must have exactly that class. To
        // add an object, put its name under its own class, not under a base class.
        const struct
        {
            const char *className;
            QStringList names;
        } groups[] = {
        {"QWidget",
         {"centralWidget", "loadConfig_page", "networkselection_page", "adapterselect_page",
          "message_page", "welcome_page", "configure_page", "authenticate_page", "validate_page",
          "connected_page", "configNotFoundPage", "fixConfigPage", "attemptFailedPage",
          "validationFailed"}},
        {"QStackedWidget",
         {"processStack"}},
        {"QLabel",
         {"networkWelcomeBanner_6", "loadingOptionsTextLabel", "loadConfig_status_text",
          "configSpinner", "networkWelcomeBanner_7", "selectNetworkInstructionsLabel",
          "networkWelcomeBanner_8", "instructionLabel", "nicMissingLabel", "adapterSelectShowAll",
          "networkWelcomeBanner_9", "networkWelcomeBanner", "instructionsLabel", "pre_credential_text",
          "welcomeErrorLabel", "username_description", "password_description", "welcomeViewLabel",
          "welcomeForgetPassword", "networkWelcomeBanner_2", "configureWorkingLabel",
          "configureWorkingText", "adminPrompt", "keyRingAllow", "networkWelcomeBanner_3",
          "authenticateLoadingLabel", "connecting_label", "authentication_status", "change_creds",
          "retrylabel", "networkWelcomeBanner_4", "validateLoadingLabel", "connecting_label_2",
          "connectivity_status_label", "networkWelcomeBanner_5", "completionLabel",
          "connectionStateText", "connected_state", "ip_addr_state", "show_mods_label", "revert_label",
          "badConfigWelcomeBanner", "badconfig_label", "toFixWelcomeBanner", "fixText", "infoIcon",
          "addressSettings", "failedBanner", "failure_label", "change_upw_link", "failedBanner_2",
          "failureIcon", "validationFailedLabel", "connectivity_check_failed", "brandImage",
          "welcome_icon", "welcome_label", "configure_icon", "configure_label", "authenticate_icon",
          "authenticate_label", "validate_connection_icon", "validate_connectivity_label",
          "connected_icon", "connected_label"}},
        {"QFrame",
         {"topGrayLine_13", "bottomGrayLine_7", "topGrayLine", "midLightGrayLine", "bottomGrayLine",
          "topGrayLine_2", "midGrayLine", "bottomGrayLine_2", "topGrayLine_3", "bottomGrayLine_3",
          "topGrayLine_4", "midGrayLine_2", "bottomGrayLine_4", "topGrayLine_5", "topGrayLine_6",
          "topGrayLine_7", "topGrayLine_8", "bottomGrayLine_5", "topGrayLine_9", "topGrayLine_10",
          "midGrayLine_3", "bottomSmallLine", "topGrayLine_11", "topGrayLine_12", "bottomGrayLine_6",
          "welcome_frame", "configure_frame", "authenticate_frame", "validate_connectivity_frame",
          "connected_frame"}},
        {"QListWidget",
         {"networkSelect", "adapterSelectWidget"}},
        {"QPushButton",
         {"networkselect_continue", "adapterselect_back", "adapterselect_continue",
          "message_back_button", "message_continue", "welcomeBackButton", "welcomeContinueButton",
          "connectedDoneButton", "badconfig_retry_button", "manualFix_fix_button", "manualFix_refresh",
          "failed_retry_button", "skip_button", "validate_retry_button"}},
        {"QTextBrowser",
         {"userMessage"}},
        {"QLineEdit",
         {"welcomeGetUsername", "welcomeGetPassword"}},
        {"QTableWidget",
         {"toFixTable"}},
        {"QMenuBar",
         {"menuBar"}},
        {"QMenu",
         {"menuFile", "menuOptions", "menuSupport", "menuHelp"}},
        {"QStatusBar",
         {"statusBar"}},
        {"QAction",
         {"actionExit", "actionShow_Log", "actionGenerate_Support_File",
          "actionNetwork_Helpdesk_Contact_Information", "actionAbout_Brightharbour", "actionStart_Over",
          "actionShow_Hidden_Networks", "actionGenerate_Support_File_2", "actionShow_Log_2",
          "actionEnabled_Advanced_Logging", "actionRenew_IP_Address", "action_Take_Screenshot",
          "action_Upload_Log_Data"}},

        };
        TestMainWindow window(logPath());
        for (const auto &group : groups) {
            for (const QString &name : group.names) {
                // The lookup is recursive and asks for a plain QObject, so it also finds the
                // actions, which are not widgets. An object of the wrong class is still found, and
                // the second check can then report its actual class instead of calling it missing.
                QObject *object = window.findChild<QObject *>(name);
                QVERIFY2(object, qPrintable(name + QStringLiteral(" is missing")));
                // inherits() alone would accept a derived class: QLabel derives from QFrame, so a
                // label named topGrayLine would pass as a frame. Comparing the class names demands
                // the exact class.
                QVERIFY2(object->inherits(group.className) &&
                             QLatin1String(object->metaObject()->className()) == QLatin1String(group.className),
                         qPrintable(name + QStringLiteral(" is a ") + object->metaObject()->className()));
            }
        }
    }

    void panelsInOrder()
    {
        TestMainWindow window(logPath());
        const QStringList panels = {
            "loadConfig_page", "networkselection_page", "adapterselect_page", "message_page", "welcome_page",
            "configure_page",  "authenticate_page",     "validate_page",      "connected_page", "configNotFoundPage",
            "fixConfigPage",   "attemptFailedPage",     "validationFailed"};
        QStackedWidget *stack = window.form()->processStack;
        // The count is checked first because widget(i) returns null past the last panel. A failed
        // QCOMPARE leaves the test here, before the loop could dereference that null.
        QCOMPARE(stack->count(), panels.size());
        for (int i = 0; i < panels.size(); ++i)
            QCOMPARE(stack->widget(i)->objectName(), panels[i]);
        // The form leaves the authentication panel selected; page 0 selects its own.
        QCOMPARE(stack->currentIndex(), 6);
    }

    void fixedSize()
    {
        TestMainWindow window(logPath());
        QCOMPARE(window.minimumSize(), QSize(600, 410));
        QCOMPARE(window.maximumSize(), QSize(600, 410));
        // Asking for 800 x 600 shows that the limits take effect: QWidget bounds a requested size
        // by its minimum and maximum, and with both at 600 x 410 no other size is left.
        window.resize(800, 600);
        QCOMPARE(window.size(), QSize(600, 410));
    }

    void menus()
    {
        TestMainWindow window(logPath());
        Ui::MainWindow *ui = window.form();
        // menuSupport is absent from the menu bar because it hangs below Options, where the check
        // of menuOptions expects it.
        QCOMPARE(actionNames(ui->menuBar->actions()), (QStringList{"menuFile", "menuOptions", "menuHelp"}));
        QCOMPARE(actionNames(ui->menuFile->actions()), QStringList{"actionExit"});
        QCOMPARE(actionNames(ui->menuOptions->actions()), (QStringList{"actionStart_Over", "menuSupport"}));
        // The log upload action is expected in this list although it is invisible, because
        // actions() returns hidden entries as well. Its visibility is checked separately at the
        // end of the test.
        QCOMPARE(actionNames(ui->menuSupport->actions()),
                 (QStringList{"actionShow_Hidden_Networks", "actionGenerate_Support_File_2", "actionShow_Log_2",
                              "action_Take_Screenshot", "action_Upload_Log_Data"}));
        QCOMPARE(actionNames(ui->menuHelp->actions()),
                 (QStringList{"actionNetwork_Helpdesk_Contact_Information", "actionAbout_Brightharbour"}));
        // The ampersand is part of the stored text and marks the keyboard mnemonic: O for Options,
        // T for Start Over. Moving it changes the key and fails these checks.
        QCOMPARE(ui->menuOptions->title(), QStringLiteral("&Options"));
        QCOMPARE(ui->actionStart_Over->text(), QStringLiteral("S&tart Over"));

        // The twins and spares stand in no menu; the upload entry waits for a network that asks for it.
        for (QAction *spare : {ui->actionShow_Log, ui->actionGenerate_Support_File, ui->actionEnabled_Advanced_Logging,
                               ui->actionRenew_IP_Address})
            QVERIFY2(spare->associatedObjects().isEmpty(), qPrintable(spare->objectName()));
        // QAction::isVisible() reports the action's own flag, so the result means something even
        // though this window is never shown. For a widget it would be false here in any case.
        QVERIFY(!ui->action_Upload_Log_Data->isVisible());
    }

    void placeholdersUntilPagesWrite()
    {
        TestMainWindow window(logPath());
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->welcomeErrorLabel->text(),
                 QStringLiteral("There is currently no error.  (This text should never be seen.)"));
        QCOMPARE(ui->ip_addr_state->text(), QStringLiteral("Your IP address is 192.168.4.158."));
        QCOMPARE(ui->networkWelcomeBanner_6->text(), QString());
        // The table starts with one row and two columns, so the text checked below sits in the
        // second column of the only row.
        QCOMPARE(ui->toFixTable->rowCount(), 1);
        QCOMPARE(ui->toFixTable->columnCount(), 2);
        QVERIFY(!ui->toFixTable->horizontalHeader()->isVisible() || ui->toFixTable->horizontalHeader()->isHidden());
        QCOMPARE(ui->toFixTable->item(0, 1)->text(), QStringLiteral("Pretty please, fix me!"));
        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Password);
        QVERIFY(ui->connectedDoneButton->isDefault());
        QVERIFY(!ui->skip_button->isDefault());
    }

    void bannersOnEveryPanel()
    {
        TestMainWindow window(logPath());
        // The slot is called by name through the meta-object system, so the compiler does not
        // check the call. invokeMethod() returns false if no invokable method takes a single
        // QString under that name, hence the QVERIFY. The double slash in the argument must come
        // out as a line break in the labels.
        QVERIFY(QMetaObject::invokeMethod(&window, "setWelcomeBanners",
                                          Q_ARG(QString, QStringLiteral("Example University//Network Setup"))));
        // The pattern picks up networkWelcomeBanner with and without a number (9 labels), the
        // badConfig and toFix banners (2) and the two failedBanner labels, 13 in all, as many as
        // there are panels.
        const QList<QLabel *> banners = window.findChildren<QLabel *>(
            QRegularExpression(QStringLiteral("^(networkWelcomeBanner.*|badConfigWelcomeBanner|toFixWelcomeBanner|"
                                              "failedBanner.*)$")));
        // Without the count, the loop below would also pass on an empty list, for instance after
        // the labels were renamed.
        QCOMPARE(banners.size(), 13);
        for (QLabel *banner : banners) {
            QCOMPARE(banner->text(), QStringLiteral("Example University\nNetwork Setup"));
            QVERIFY(banner->wordWrap());
        }
    }

    // Colours come from resources.properties in the current directory.
    void colourScheme_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("activeBackground");
        QTest::addColumn<int>("radius");

        // A null QByteArray means that no file is written at all, which colourScheme() tells apart
        // with isNull(). This row therefore fixes the defaults: background 230,225,207 and radius
        // 40.
        QTest::newRow("no file") << QByteArray() << "230,225,207" << 40;
        // Key 251 is read as hexadecimal pairs: 1F, 80 and 40 give 31, 128 and 64. Key 266 with
        // the value 0 turns the radius from 40 to 0.
        QTest::newRow("square corners") << QByteArray("251=1F8040\n266=0\n") << "31,128,64" << 0;
        // The same 266=0 at the very end of the file, with no line break after it, is expected to
        // leave the radius at 40, while the complete line before it still sets the background.
        QTest::newRow("0 without a line break") << QByteArray("251=FFFFFF\n266=0") << "255,255,255" << 40;
        // Unreadable digits are expected to give black, not the default colour, and 266=1 keeps
        // the radius at 40.
        QTest::newRow("not hexadecimal") << QByteArray("251=zzzzzz\n266=1\n") << "0,0,0" << 40;
    }

    void colourScheme()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, activeBackground);
        QFETCH(int, radius);

        QTemporaryDir cwd;
        const QString previous = QDir::currentPath();
        // The current directory belongs to the whole process. It has to change before the window
        // is constructed, because the scheme is looked up there.
        QVERIFY(QDir::setCurrent(cwd.path()));
        if (!file.isNull()) {
            // The QFile lives only in this block, so its destructor flushes and closes the file
            // before the window is constructed and reads it.
            QFile properties(QStringLiteral("resources.properties"));
            QVERIFY(properties.open(QIODevice::WriteOnly));
            properties.write(file);
        }
        TestMainWindow window(logPath());
        // Restored as soon as the window exists, so that a failing check below cannot leave later
        // rows or tests in a temporary directory that is about to be deleted.
        QDir::setCurrent(previous);

        QVERIFY2(window.activeTabStyle().startsWith(QStringLiteral("background : rgb(%1);").arg(activeBackground)),
                 qPrintable(window.activeTabStyle()));
        // The space before the number and the px after it keep the match exact: "border-radius :
        // 0px" is not found inside "border-radius : 40px".
        QVERIFY(window.form()->processStack->styleSheet().contains(QStringLiteral("border-radius : %1px").arg(radius)));
        // Separators take key 257, absent here.
        QVERIFY(window.form()->topGrayLine_4->styleSheet().contains(QStringLiteral("rgb(230,225,207)")));
    }
};

QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
