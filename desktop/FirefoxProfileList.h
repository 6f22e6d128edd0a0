#pragma once

#include <QString>
#include <QStringList>

class Logger;

// The Firefox profiles of the user running the program, as listed in
// ~/.mozilla/firefox/profiles.ini, and the proxy type each profile's prefs.js
// asks for. The list is read once, by the constructor.
//
// A preferences file is rewritten through a working file in the run's private
// folder, which the settings worker tests for writing before the proxy setting
// runs. The program may run as root with the user's home, so nothing the user
// placed there may lead it elsewhere: a profile outside the Firefox folder is
// left alone, and a preferences file is neither read nor replaced through a
// link.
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

    // The type of the first line that mentions network.proxy.type, NoProxyType
    // when no line does, Unreadable when the file or that line cannot be read.
    int getProxySetting(const QString &prefsPath);
    // Rewrites the file with every line that mentions network.proxy.type
    // replaced by the line for the type, or removed for a negative type.
    void setProxySetting(const QString &prefsPath, int type);

    // True when every profile has exactly this type (and when there are none).
    bool checkAllProxySettings(int type);
    void setAllProxySettings(int type);

private:
    bool insideBaseDir(const QString &profile) const;
    bool copyWithProxyType(const QString &prefsPath, int type);
    bool moveIntoPlace(const QString &prefsPath);

    QStringList m_profiles;
    QString m_baseDir;
    QString m_workingFile;
    Logger *m_logger;
};
