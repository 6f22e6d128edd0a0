#pragma once

// A main window for the configuration and authentication pages: pages 5 and
// 6 are the wizard's own, every other page a stand-in; the configuration is
// parsed from the test's text into the window's parser, and the session has
// chosen the first network item, its first profile and the given device.

#include "TestMainWindow.h"

#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"

#include <QFile>
#include <QSet>

class RoadWindow : public TestMainWindow
{
public:
    explicit RoadWindow(const QString &logPath)
        : TestMainWindow(logPath, AllPages - QSet<int>{PageId::Configuration, PageId::Authentication})
    {
    }

    // False when the configuration does not parse.
    bool start(const QString &configPath, const QByteArray &xml, const QString &devicePath,
               const QString &interfaceType, const QString &release = QStringLiteral("12.04"))
    {
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            return false;
        file.close();
        show();
        setStartPage();
        return choose(configPath, devicePath, interfaceType, release);
    }

    // The session's choices on a started window, the configuration read from
    // the file; false when it does not parse.
    bool choose(const QString &configPath, const QString &devicePath, const QString &interfaceType,
                const QString &release = QStringLiteral("12.04"))
    {
        if (!parser()->parse(configPath))
            return false;
        Configuration *session = configuration();
        session->setOsName(QStringLiteral("Ubuntu"));
        session->setOsVersion(release);
        session->setNetworkIndex(0);
        session->setProfileIndex(0);
        session->setDevicePath(devicePath);
        session->setInterfaceType(interfaceType);
        session->setUserName(QStringLiteral("alice"));
        session->setPassword(QStringLiteral("secret"));
        return true;
    }

    // The client the pages share: its signals reach the page first.
    using MainWindow::networkManager;

    // Leaves the stand-in page 0 for the page, as the loading page would.
    void goTo(int pageId) { standIn()->finish(pageId); }

    // The page ids made after page 0, in order.
    QList<int> pagesAfterStart() const { return madePages.mid(1); }
};

// A section's setting that the configuration page checks and lists on its fix
// panel when it stays wrong: the wireless switch (40040) must be on.
inline QByteArray hardwareSwitchSetting(const QByteArray &text, bool required)
{
    return "<setting id=\"40040\" is_required=\"" + QByteArray(required ? "true" : "false") + "\"><incorrect_text>"
           + text + "</incorrect_text><required_value>1</required_value></setting>";
}
