// The menus' dialogs on their own: the log window, the please-wait notice,
// the About box, the helpdesk dialog and the log-upload comment dialog.
#include "support/ParsedConfig.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"
#include "wizard/AboutDialog.h"
#include "wizard/Helpdesk.h"
#include "wizard/LogDialog.h"
#include "wizard/LogUploadInformation.h"
#include "wizard/PleaseWait.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Searches all descendants for the first widget with both this object name and type T. A miss ends
// the whole test program through qFatal, because a QVERIFY here could only return from the helper,
// so callers may use the result without a null check.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// A click on the start of the label, where its one link is.
void clickLink(QLabel *label)
{
    // The height is only meaningful once the dialog has been shown and laid out, so callers show
    // it first. An x of 4 lands on the first character of left-aligned text.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(4, label->height() / 2));
}

} // namespace

// Each test builds its own dialog and finds the widgets inside by object name, so renaming one
// breaks the lookup. The temporary folder is shared by all tests and goes away with the object;
// files put there need distinct names.
class TestDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { Q_INIT_RESOURCE(eula); }

    // The log as it stood when the dialog was made, secrets as their labels.
    void logDialogShowsTheLogOfItsMoment()
    {
        Logger logger(m_dir.filePath(QStringLiteral("dialog.log")));
        // The mask has to be known before the line containing the secret is logged below.
        logger.addMask(QStringLiteral("pw-123"), QStringLiteral("[User Password]"));
        logger.log(QStringLiteral("first line"));
        logger.log(QStringLiteral("password pw-123 typed"));
        LogDialog dialog(nullptr, &logger);
        // Logged after construction to prove that the dialog keeps a snapshot: if this line
        // appeared in the list, the exact comparison below would fail.
        logger.log(QStringLiteral("after the dialog"));

        QCOMPARE(dialog.objectName(), QStringLiteral("logDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Brightharbour Logs"));
        const QStringList shown = rows(child<QListWidget>(&dialog, "logItems"));
        // The first row is left out of the comparison; the rest must match in number and order.
        QCOMPARE(shown.mid(1), (QStringList{"first line", "password [User Password] typed"}));

        // A dialog that was never shown is not visible either, so without this the last check
        // would pass even if OK did nothing.
        dialog.show();
        child<QDialogButtonBox>(&dialog, "okayButtonBox")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
    }

    void pleaseWaitIsAFramelessModalNotice()
    {
        PleaseWait notice;
        QCOMPARE(notice.objectName(), QStringLiteral("PleaseWait"));
        // Masking out the window type bits leaves only the hints. The comparison is exact, so an
        // added hint fails as well as a missing one.
        QCOMPARE(notice.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
        QCOMPARE(notice.windowModality(), Qt::ApplicationModal);
        QCOMPARE(notice.size(), QSize(400, 48));
        QCOMPARE(child<QLabel>(&notice, "creatingSupportLabel")->text(),
                 QStringLiteral("Please wait. . . Creating support file . . ."));
        // QAbstractButton is the base of all button classes, so the user has no button of any kind
        // to dismiss the notice with.
        QVERIFY(notice.findChildren<QAbstractButton *>().isEmpty());
    }

    void aboutTexts()
    {
        AboutDialog about(nullptr, nullptr);
        QCOMPARE(about.objectName(), QStringLiteral("aboutForm"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Brightharbour"));
        QCOMPARE(child<QLabel>(&about, "productLabel")->text(),
                 QStringLiteral("Brightharbour by Quillmere Networks, Inc."));
        QCOMPARE(child<QLabel>(&about, "versionLabel")->text(), QStringLiteral("Version 5.0.152"));
        QVERIFY(child<QLabel>(&about, "copyrightLabel")->text().startsWith(QStringLiteral("Copyright")));
        QCOMPARE(child<QLabel>(&about, "productInfoLabel")->text(),
                 QStringLiteral("Product information and support are available at ")
                     + QLatin1String(AboutDialog::WebAddress));
        // The byte-order mark is not part of the text.
        const QString eula = child<QTextEdit>(&about, "eulaText")->toPlainText();
        QVERIFY2(eula.startsWith(QStringLiteral("BRIGHTHARBOUR END-USER LICENSE AGREEMENT")), qPrintable(eula.left(20)));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(about.minimumSize(), about.maximumSize());

        about.show();
        QTest::mouseClick(child<QPushButton>(&about, "okButton"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    void aboutWithoutTheLicence()
    {
        // The resource is missing only while the dialog is constructed, which is when the text
        // must be read. It is registered again before the first check, since a failing QCOMPARE
        // returns at once and would leave later tests without the licence.
        Q_CLEANUP_RESOURCE(eula);
        AboutDialog about(nullptr, nullptr);
        Q_INIT_RESOURCE(eula);
        QCOMPARE(child<QTextEdit>(&about, "eulaText")->toPlainText(),
                 QStringLiteral("Unable to open the EULA from the resources file."));
        about.show();
        QTest::mouseClick(child<QPushButton>(&about, "okButton"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // The contact block of a fixture, and its web address opened through a
    // recording stand-in of the opener.
    void helpdeskFromTheContactBlock()
    {
        ParsedConfig config(readFile(QStringLiteral(BH_TEST_FIXTURES_DIR "/configs/wifi-peap/network_config.xml")));
        QVERIFY(config.ok);
        StandInCommands commands;
        const QString record = m_dir.filePath(QStringLiteral("opened"));
        // The script writes each argument followed by a bar, so the record shows how the address
        // was split: one argument gives "address|", while an extra one would add a second bar.
        commands.add(QStringLiteral("xdg-open"), "printf '%s|' \"$@\" > " + record.toLocal8Bit() + "\n");

        // The dialog gets pointers into config, so it is declared after it and destroyed before
        // it.
        Helpdesk helpdesk(nullptr, &config.document, &config.logger);
        helpdesk.show();
        QCOMPARE(helpdesk.objectName(), QStringLiteral("HelpdeskDialog"));
        QCOMPARE(helpdesk.windowTitle(), QStringLiteral("Brightharbour Support"));
        QCOMPARE(helpdesk.minimumSize(), helpdesk.maximumSize());
        QCOMPARE(child<QTextEdit>(&helpdesk, "messageLabel")->toPlainText(),
                 QStringLiteral("Our help desk is open every day from 8 am to 8 pm."));
        QCOMPARE(child<QLabel>(&helpdesk, "contactName")->text(), QStringLiteral("Example University Help Desk"));
        QCOMPARE(child<QLabel>(&helpdesk, "contactPhone")->text(), QStringLiteral("+1 555 0100"));
        QCOMPARE(child<QLabel>(&helpdesk, "contactEmail")->text(), QStringLiteral("helpdesk@example.edu"));
        QCOMPARE(child<QLabel>(&helpdesk, "contactIM")->text(), QStringLiteral("helpdesk@chat.example.edu"));
        QLabel *url = child<QLabel>(&helpdesk, "contactUrl");
        // The href is only a dot and the address is just the visible text. The click below
        // therefore proves that the opener receives the real address and not the link target.
        QCOMPARE(url->text(), QStringLiteral("<a href=\".\">https://help.example.edu</a>"));

        clickLink(url);
        // The opener is a separate process, so the record is polled until its content matches or
        // the time runs out.
        QTRY_COMPARE(readFile(record), QByteArray("https://help.example.edu|"));
        QVERIFY(!config.logger.getLines().contains(QStringLiteral("Unable to launch browser!")));
    }

    // Neither opener starts: one log line when that is known, the dialog
    // stays as it was.
    void helpdeskWhenNoBrowserStarts()
    {
        ParsedConfig config(configWithItems(QByteArray()));
        QVERIFY(config.ok);
        // Set before the dialog is made, since the label is checked without any later update. The
        // address contains characters special to HTML: "&b=<2>" has to appear as
        // "&amp;b=&lt;2&gt;" in the label.
        config.document.setContactUrl(QStringLiteral("http://help.test/?a=1&b=<2>"));
        StandInCommands commands;
        commands.hideSystemCommands();

        Helpdesk helpdesk(nullptr, &config.document, &config.logger);
        helpdesk.show();
        QLabel *url = child<QLabel>(&helpdesk, "contactUrl");
        QCOMPARE(url->text(), QStringLiteral("<a href=\".\">http://help.test/?a=1&amp;b=&lt;2&gt;</a>"));
        clickLink(url);
        // The failure may be known only after the click has returned, hence the polling.
        QTRY_COMPARE(config.logger.getLines().last(), QStringLiteral("Unable to launch browser!"));
        QVERIFY(helpdesk.isVisible());
    }

    void helpdeskWithoutAContactBlock()
    {
        ParsedConfig config(configWithItems(QByteArray()));
        QVERIFY(config.ok);
        Helpdesk helpdesk(nullptr, &config.document, &config.logger);
        QCOMPARE(child<QTextEdit>(&helpdesk, "messageLabel")->toPlainText(), QString());
        for (const char *name : {"contactName", "contactPhone", "contactEmail", "contactIM"})
            QVERIFY2(child<QLabel>(&helpdesk, name)->text().isEmpty(), name);
        // An empty address still leaves the link markup, with nothing between the tags to click.
        QCOMPARE(child<QLabel>(&helpdesk, "contactUrl")->text(), QStringLiteral("<a href=\".\"></a>"));
    }

    // How the comment dialog ends: OK accepts, the others reject.
    void commentDialogResult_data()
    {
        QTest::addColumn<QString>("how");
        // The result is an int because exec() returns one and QCOMPARE needs both sides to have
        // the same type.
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("closed") << "close" << int(QDialog::Rejected);
    }

    void commentDialogResult()
    {
        QFETCH(QString, how);
        QFETCH(int, result);

        LogUploadInformation dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("LogUploadInformation"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Log Information"));
        auto *edit = child<QPlainTextEdit>(&dialog, "userCommentEdit");
        auto *buttons = child<QDialogButtonBox>(&dialog, "bottomButtonBox");
        // exec() blocks, so the input is queued beforehand and runs once the dialog's own event
        // loop starts. Capturing by reference works because the locals outlive exec().
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(edit, QStringLiteral("Line one "));
            // Return must add a line break in the editor. If it reached a default button instead,
            // the dialog would end before the row's own action.
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, QStringLiteral("  two"));
            if (how == QLatin1String("ok"))
                buttons->button(QDialogButtonBox::Ok)->click();
            else if (how == QLatin1String("cancel"))
                buttons->button(QDialogButtonBox::Cancel)->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        QCOMPARE(dialog.exec(), result);
        // Checked for rejected rows too: the text stays readable after the dialog ends, and the
        // space after "one" and the two before "two" show that nothing is trimmed.
        QCOMPARE(dialog.getComment(), QStringLiteral("Line one \n  two"));
    }
};

// Supplies a main() with the application object that widgets need. The class is declared in a
// source file, so its moc output has to be included below it.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
