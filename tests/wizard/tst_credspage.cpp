// The credentials page driven through the main window with clicks, keys and
// focus changes: pre-filling, the rewrite on every focus loss, the field
// errors and their styles, Continue and Back storing the credentials (the
// password never in the log), and the forgotten-password link.
#include "PagesConfig.h"
#include "TestMainWindow.h"

#include "config/DoubleDevices.h"
#include "core/config/Configuration.h"
#include "support/MessageBoxAnswerer.h"
#include "support/FixtureConfigs.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"
#include "wizard/MainWindowForm.h"
#include "wizard/pages/CredsPage.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSet<int> StandIns = {PageId::ConfigurationLoad, PageId::NetworkList, PageId::Configuration};
const QString Ok = QString::fromLatin1(CredsPage::FieldOk);
const QString InError = QString::fromLatin1(CredsPage::FieldInError);

// Replaces the field's text as a user does: click, select all, type.
void type(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void clickLink(QLabel *label)
{
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
}

} // namespace

class TestCredsPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_logs = 0;
    QString newLogPath() { return m_dir.filePath(QStringLiteral("creds%1.log").arg(++m_logs)); }

    // A started, active window with the configuration loaded and the network
    // chosen, on a stand-in page 0 (or 1 when viaPageOne, so that Back has
    // somewhere to go).
    void start(TestMainWindow &window, const PagesConfig::Campus &campus = PagesConfig::Campus(),
               int network = PagesConfig::CampusSecure)
    {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setStartPage();
        QVERIFY(PagesConfig::load(window.parser(), m_dir.filePath(QStringLiteral("network_config.xml")), campus));
        window.configuration()->setNetworkIndex(network);
        window.configuration()->setProfileIndex(0);
    }

    static void showCredentials(TestMainWindow &window, bool viaPageOne = false, const QString &handOver = QString())
    {
        if (viaPageOne)
            window.standIn()->finish(1);
        window.standIn()->finish(4, handOver);
        QCOMPARE(window.currentPageId(), 4);
        QCOMPARE(window.form()->welcomeBackButton->isVisible(), viaPageOne);
    }

private slots:
    void initTestCase() { DoubleDevices::replace(QStringLiteral("wifi down")); }

    // The network's defaults, then the session's values, which win; the
    // network's texts; the hand-over text until the first edit.
    void prefill_data()
    {
        QTest::addColumn<QString>("sessionUser");
        QTest::addColumn<QString>("sessionPassword");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");

        QTest::newRow("the network's defaults") << "" << "" << "kiosk01" << PagesConfig::KioskPassword;
        QTest::newRow("the session wins") << "carol" << "pw-carol" << "carol" << "pw-carol";
    }

    void prefill()
    {
        QFETCH(QString, sessionUser);
        QFETCH(QString, sessionPassword);
        QFETCH(QString, userName);
        QFETCH(QString, password);

        TestMainWindow window(newLogPath(), StandIns);
        start(window, PagesConfig::Campus(), PagesConfig::Kiosk);
        window.configuration()->setUserName(sessionUser);
        window.configuration()->setPassword(sessionPassword);
        showCredentials(window, false, QStringLiteral("Registration failed.  Please try again."));
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->welcomeGetUsername->text(), userName);
        QCOMPARE(ui->welcomeGetPassword->text(), password);
        QCOMPARE(ui->welcomeErrorLabel->text(), QStringLiteral("Registration failed.  Please try again."));
        QVERIFY(ui->welcomeErrorLabel->isVisible());
        // The kiosk network has no texts or link of its own: the form's stay.
        QCOMPARE(ui->username_description->text(), QStringLiteral("User name :"));
        QVERIFY(!ui->welcomeForgetPassword->isVisible());

        QTest::mouseClick(ui->welcomeGetPassword, Qt::LeftButton);
        QTest::keyClick(ui->welcomeGetPassword, Qt::Key_End);
        QTest::keyClicks(ui->welcomeGetPassword, QStringLiteral("x"));
        QCOMPARE(ui->welcomeErrorLabel->text(), QString());
    }

    void networkTextsAndViewLink()
    {
        TestMainWindow window(newLogPath(), StandIns);
        start(window);
        window.configuration()->setSsid(QStringLiteral("campus-secure"));
        showCredentials(window);
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->pre_credential_text->text(), QStringLiteral("Sign in to campus-secure with your university account."));
        QCOMPARE(ui->username_description->text(), QStringLiteral("University ID"));
        QCOMPARE(ui->password_description->text(), QStringLiteral("Passphrase"));
        QCOMPARE(ui->welcomeForgetPassword->text(), QStringLiteral("<a href=\".\">Forgot your password?</a>"));
        QVERIFY(ui->welcomeForgetPassword->isVisible());

        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Password);
        clickLink(ui->welcomeViewLabel);
        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Normal);
        clickLink(ui->welcomeViewLabel);
        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Password);
    }

    // A rule that prepends applies again at every focus loss, changed or not,
    // and at Return; the rewrite is no edit, so an error stays.
    void rewriteOnEveryFocusLoss()
    {
        PagesConfig::Campus campus;
        campus.replacementRule = QStringLiteral("s/^/ad-/");
        TestMainWindow window(newLogPath(), StandIns);
        start(window, campus);
        showCredentials(window);
        Ui::MainWindow *ui = window.form();
        QLineEdit *name = ui->welcomeGetUsername;

        type(name, QStringLiteral("alice"));
        QTest::keyClick(name, Qt::Key_Tab);
        QCOMPARE(name->text(), QStringLiteral("ad-alice"));

        QTest::mouseClick(name, Qt::LeftButton);
        QTest::mouseClick(ui->welcomeGetPassword, Qt::LeftButton);
        QCOMPARE(name->text(), QStringLiteral("ad-ad-alice"));

        QTest::mouseClick(ui->welcomeContinueButton, Qt::LeftButton); // no password
        QCOMPARE(ui->welcomeErrorLabel->text(), QStringLiteral("The password field must be populated."));
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(name->text(), QStringLiteral("ad-ad-ad-alice"));
        QCOMPARE(ui->welcomeErrorLabel->text(), QStringLiteral("The password field must be populated."));
        QCOMPARE(ui->welcomeGetPassword->styleSheet(), InError);
    }

    // Continue: the user name error (the network's "414" text, expanded with
    // the name held before this attempt, or the built-in text), the empty
    // password, and the credentials stored and masked.
    void continueChecks_data()
    {
        QTest::addColumn<QString>("regex");
        QTest::addColumn<QString>("userNameError");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("nameInError");
        QTest::addColumn<bool>("passwordInError");

        const QString regex = QStringLiteral("[a-z0-9.@-]+");
        const QString network414 = QStringLiteral("No account ${USER_NAME} here: use your university ID.");
        QTest::newRow("name not matching, network text") << regex << network414 << "Bad Name" << "pw" <<
            "No account previous here: use your university ID." << true << false;
        QTest::newRow("empty name, built-in text") << regex << "" << "" << "pw"
                                                  << "The format of the user name is incorrect." << true << false;
        QTest::newRow("empty password") << regex << network414 << "alice" << "" << "The password field must be populated."
                                        << false << true;
        QTest::newRow("stored") << regex << network414 << "alice" << "S3cret-pass" << "" << false << false;
        QTest::newRow("no pattern accepts any name") << "" << network414 << "Any Name!" << "." << "" << false << false;
    }

    void continueChecks()
    {
        QFETCH(QString, regex);
        QFETCH(QString, userNameError);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(bool, nameInError);
        QFETCH(bool, passwordInError);

        PagesConfig::Campus campus;
        campus.regex = regex;
        campus.userNameError = userNameError;
        const QString log = newLogPath();
        TestMainWindow window(log, StandIns);
        start(window, campus);
        window.configuration()->setUserName(QStringLiteral("previous"));
        showCredentials(window);
        Ui::MainWindow *ui = window.form();
        type(ui->welcomeGetUsername, name);
        type(ui->welcomeGetPassword, password);
        QTest::mouseClick(ui->welcomeContinueButton, Qt::LeftButton);

        QCOMPARE(ui->welcomeErrorLabel->text(), error);
        QCOMPARE(ui->welcomeGetUsername->styleSheet(), nameInError ? InError : Ok);
        if (passwordInError)
            QCOMPARE(ui->welcomeGetPassword->styleSheet(), InError);
        if (!error.isEmpty()) {
            QCOMPARE(window.currentPageId(), 4);
            QCOMPARE(window.configuration()->getUserName(), QStringLiteral("previous"));
            // The next edit clears the message and both colours.
            QTest::keyClicks(ui->welcomeGetPassword, QStringLiteral("z"));
            QCOMPARE(ui->welcomeErrorLabel->text(), QString());
            QCOMPARE(ui->welcomeGetUsername->styleSheet(), Ok);
            QCOMPARE(ui->welcomeGetPassword->styleSheet(), Ok);
            return;
        }
        QCOMPARE(window.currentPageId(), 5);
        QCOMPARE(window.configuration()->getUserName(), name);
        QCOMPARE(window.configuration()->getPassword(), password);
        window.logger()->log(QStringLiteral("the password is ") + password);
        // "." is too common to be a mask; any other password never reaches the file.
        if (password.size() > 1)
            QVERIFY(!readFile(log).contains(password.toUtf8()));
    }

    // What an earlier visit showed does not come back: the hand-over text is
    // for the visit it was handed to (a later page passes on what it got, as
    // the wizard's pages do), and View lasts one visit. The hand-over text
    // may come from a server: it is shown as plain text.
    void earlierVisitsLeaveNothing()
    {
        TestMainWindow window(newLogPath(), StandIns);
        start(window);
        const QString refused = QStringLiteral("<b>Refused</b> for <i>alice</i>");
        showCredentials(window, false, refused);
        Ui::MainWindow *ui = window.form();
        QCOMPARE(ui->welcomeErrorLabel->text(), refused);
        QCOMPARE(ui->welcomeErrorLabel->textFormat(), Qt::PlainText);
        clickLink(ui->welcomeViewLabel);
        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Normal);

        type(ui->welcomeGetUsername, QStringLiteral("alice"));
        type(ui->welcomeGetPassword, QStringLiteral("pw-alice"));
        QTest::mouseClick(ui->welcomeContinueButton, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 5);
        QCOMPARE(window.standIn()->handedOver, QString());
        window.standIn()->finish(4, window.standIn()->handedOver);
        QCOMPARE(ui->welcomeErrorLabel->text(), QString());
        QCOMPARE(ui->welcomeGetPassword->echoMode(), QLineEdit::Password);

        QTest::mouseClick(ui->welcomeContinueButton, Qt::LeftButton);
        window.standIn()->finish(4, refused);
        QCOMPARE(ui->welcomeErrorLabel->text(), refused);
        window.form()->actionStart_Over->trigger();
        QCOMPARE(window.currentPageId(), 1);
        QCOMPARE(window.standIn()->handedOver, QString());
    }

    // The sample wired network's rules agree: a name the user types gets the
    // network's suffix on leaving the field, and the pattern takes it.
    void sampleNetworkTakesATypedName()
    {
        TestMainWindow window(newLogPath(), StandIns);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setStartPage();
        const QString path = m_dir.filePath(QStringLiteral("wired-peap.xml"));
        QVERIFY(writeFile(path, FixtureConfigs::text(QStringLiteral("wired-peap")).toUtf8()));
        QVERIFY(window.parser()->parse(path));
        window.configuration()->setNetworkIndex(0);
        window.configuration()->setProfileIndex(0);
        showCredentials(window);
        Ui::MainWindow *ui = window.form();

        type(ui->welcomeGetUsername, QStringLiteral("alice"));
        QTest::keyClick(ui->welcomeGetUsername, Qt::Key_Tab);
        QCOMPARE(ui->welcomeGetUsername->text(), QStringLiteral("alice@example.edu"));
        type(ui->welcomeGetPassword, QStringLiteral("pw-alice"));
        QTest::mouseClick(ui->welcomeContinueButton, Qt::LeftButton);
        QCOMPARE(ui->welcomeErrorLabel->text(), QString());
        QCOMPARE(window.currentPageId(), 5);
        QCOMPARE(window.configuration()->getUserName(), QStringLiteral("alice@example.edu"));
    }

    // Back stores the fields as they are, empty ones too.
    void backStoresTheTexts()
    {
        TestMainWindow window(newLogPath(), StandIns);
        start(window);
        window.configuration()->setPassword(QStringLiteral("old-password"));
        showCredentials(window, true);
        Ui::MainWindow *ui = window.form();
        type(ui->welcomeGetUsername, QStringLiteral("bob"));
        type(ui->welcomeGetPassword, QString());
        QTest::mouseClick(ui->welcomeBackButton, Qt::LeftButton);
        QCOMPARE(window.currentPageId(), 1);
        QCOMPARE(window.configuration()->getUserName(), QStringLiteral("bob"));
        QCOMPARE(window.configuration()->getPassword(), QString());

        window.standIn()->finish(4);
        QCOMPARE(ui->welcomeGetUsername->text(), QStringLiteral("bob"));
        QCOMPARE(ui->welcomeGetPassword->text(), QString());
    }

    // A web address goes to xdg-open, detached: the stand-in waits for the
    // test's release file, so a page that waited for it would not return
    // before the stand-in gave up. Any other text is shown in a box.
    void forgottenPasswordLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browser");
        QTest::newRow("secure address in capitals") << "HTTPS://Accounts.Example.edu/reset?a=1&b=$(id)" << true;
        QTest::newRow("telephone number") << "Call +1 555 0100" << false;
    }

    void forgottenPasswordLink()
    {
        QFETCH(QString, url);
        QFETCH(bool, browser);

        QTemporaryDir work;
        StandInCommands commands;
        const QByteArray dir = QFile::encodeName(work.path());
        commands.add(QStringLiteral("xdg-open"),
                     "printf '%s\\n' \"$#\" \"$1\" > '" + dir + "/arguments'\n"
                     "i=0\n"
                     "while [ ! -e '" + dir + "/release' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                     "touch '" + dir + "/ended'\n");
        MessageBoxAnswerer boxes;
        PagesConfig::Campus campus;
        campus.linkUrl = url;
        TestMainWindow window(newLogPath(), StandIns);
        start(window, campus);
        showCredentials(window);

        clickLink(window.form()->welcomeForgetPassword);
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("ended"))));
        if (!browser) {
            QCOMPARE(boxes.describe(), QStringLiteral("Information: ") + url);
            QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Information);
            QTest::qWait(200);
            QVERIFY(!QFile::exists(work.filePath(QStringLiteral("arguments"))));
            return;
        }
        QVERIFY(boxes.boxes().isEmpty());
        QTRY_VERIFY(QFile::exists(work.filePath(QStringLiteral("arguments"))));
        QFile(work.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
        QTRY_VERIFY(QFile::exists(work.filePath(QStringLiteral("ended"))));
        QCOMPARE(readFile(work.filePath(QStringLiteral("arguments"))), "1\n" + url.toUtf8() + "\n");
    }
};

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TestCredsPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credspage.moc"
