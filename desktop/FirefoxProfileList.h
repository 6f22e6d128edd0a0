#pragma once

#include <QString>
#include <QStringList>

class HomeFolder;
class Logger;
class QFile;

// The Firefox profiles of the user running the program, as listed in
// ~/.mozilla/firefox/profiles.ini, and the proxy type each profile's prefs.js
// asks for. The list is read once, by the constructor.
//
// A preferences file is rewritten through a working file in the run's private
// folder, which the settings worker tests for writing before the proxy setting
// runs. The program may run as root with the user's home, so nothing the user
// placed there may lead it elsewhere: a profile outside the Firefox folder is
// left alone, and every file is reached through HomeFolder each time it is
// used, so a link at any folder on the way, also one put there after the list
// was read, is refused and fails the check.
class FirefoxProfileList
{
public:
    static QString defaultWorkingFile();

    // What getProxySetting() answers besides a type of 0 or more.
    static constexpr int NoProxyType = -1;
    static constexpr int Unreadable = -2;

    explicit FirefoxProfileList(Logger *logger,
                                const QString &workingFile = defaultWorkingFile());

    // $HOME/.mozilla/firefox; an unset HOME counts as empty.
    void setBaseDir();
    void readProfiles();

    // The preferences file of one profile of the list.
    QString prefsPath(const QString &profile) const;

    // The type of the first line of the profile's preferences that mentions
    // network.proxy.type, NoProxyType when no line does, Unreadable when the
    // file or that line cannot be read.
    int getProxySetting(const QString &profile);
    // Rewrites the profile's preferences with every line that mentions
    // network.proxy.type replaced by the line for the type, or removed for a
    // negative type.
    void setProxySetting(const QString &profile, int type);

    // True when every profile has exactly this type (and when there are none);
    // false when the list could not be reached safely.
    bool checkAllProxySettings(int type);
    void setAllProxySettings(int type);

private:
    HomeFolder firefoxFolder() const;
    HomeFolder profileFolder(const QString &profile) const;
    bool insideBaseDir(const QString &profile) const;
    bool copyWithProxyType(QFile &source, int type);
    bool moveIntoPlace(const HomeFolder &profile);

    QStringList m_profiles;
    // A link or another user's folder stood in the way of profiles.ini.
    bool m_listRefused = false;
    QString m_baseDir;
    QString m_workingFile;
    Logger *m_logger;
};
