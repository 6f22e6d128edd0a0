#pragma once

#include <QDialog>
#include <QString>

class XMLConfigParser;

namespace Ui {
class aboutForm;
}

// The About box of the Help menu: product title, version, copyright, where
// support is found, and the licence agreement. OK hides it; its owner deletes it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // Where the licence agreement is embedded.
    static constexpr const char *EulaResource = ":/eula/eula.txt";
    static constexpr const char *WebAddress = "https://www.quillmere.example";

    // The configuration model is not read: the texts are the product's own.
    AboutDialog(XMLConfigParser *parser, QWidget *parent);
    ~AboutDialog() override;

    // The agreement's text, or the notice shown in its place when the resource
    // cannot be opened.
    static QString readEula();

private slots:
    void okClicked();

private:
    Ui::aboutForm *m_ui;
};
