/*
 * Fills the generated form once, in the constructor, from build constants and the embedded licence
 * text. The OK button only hides the dialog, so it can be shown again with the same texts. The
 * form structure is freed in the destructor, while its widgets go as the dialog's children.
 */
#include "wizard/AboutDialog.h"

#include "BuildSettings.h"

#include "ui_AboutDialog.h"

#include <QFile>
#include <QTextStream>

AboutDialog::AboutDialog(XMLConfigParser *, QWidget *parent) : QDialog(parent), m_ui(new Ui::aboutForm)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("About Brightharbour"));
    m_ui->productLabel->setText(QStringLiteral("Brightharbour by Quillmere Networks, Inc."));
    m_ui->versionLabel->setText(QStringLiteral("Version " BRIGHTHARBOUR_VERSION_TEXT));
    m_ui->copyrightLabel->setText(QStringLiteral("Copyright \u00a9 2026 Quillmere Networks, Inc."));
    m_ui->productInfoLabel->setText(QStringLiteral("Product information and support are available at ")
                                    + QLatin1String(WebAddress));
    // readEula returns a notice when the resource fails to open, so the box is filled either way.
    m_ui->eulaText->setText(readEula());
    connect(m_ui->okButton, &QPushButton::clicked, this, &AboutDialog::okClicked);
}

AboutDialog::~AboutDialog()
{
    delete m_ui;
}

// The resource is UTF-8 with a byte-order mark; the stream reads UTF-8 and
// drops the mark.
QString AboutDialog::readEula()
{
    QFile file(QString::fromLatin1(EulaResource));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to open the EULA from the resources file.");
    QTextStream stream(&file);
    return stream.readAll();
}

void AboutDialog::okClicked()
{
    hide();
}
