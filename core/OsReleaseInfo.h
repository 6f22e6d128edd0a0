#pragma once

#include <QByteArray>
#include <QString>

class Logger;

// The distribution's name, version and codename, read from /etc/lsb-release or,
// when that cannot be opened, from /etc/os-release. Made on the stack wherever
// the values are needed; call read() first and use the getters only when it
// returned true.
class OsReleaseInfo
{
public:
    static constexpr const char *LsbReleasePath = "/etc/lsb-release";
    static constexpr const char *OsReleasePath = "/etc/os-release";

    // Where the release is read from: the system's files unless a test
    // points at its own. The session state and the profile conditions are
    // given the same files, so both see one machine.
    struct Files
    {
        QString lsbRelease = QString::fromLatin1(LsbReleasePath);
        QString osRelease = QString::fromLatin1(OsReleasePath);
    };

    explicit OsReleaseInfo(Logger *logger);
    OsReleaseInfo(Logger *logger, const Files &files);
    OsReleaseInfo(Logger *logger, const QString &lsbReleasePath, const QString &osReleasePath);

    bool read();
    bool readLsbRelease();
    bool readOsRelease();

    // Splits at the first "="; key and value lose every blank. False without "=".
    static bool splitKeyValue(const QByteArray &line, QByteArray &key, QByteArray &value);
    static QByteArray removeSpaces(const QByteArray &text);

    QByteArray getName() const { return m_name; }
    QByteArray getVersion() const { return m_version; }
    QByteArray getCodename() const { return m_codename; }

private:
    struct Keys
    {
        const char *name;
        const char *version;
        const char *codename;
    };
    bool readFile(const QString &path, const Keys &keys, bool unquote);

    QByteArray m_name;
    QByteArray m_version;
    QByteArray m_codename;
    [[maybe_unused]] Logger *m_logger; // nothing here logs, but every core class carries the log
    QString m_lsbReleasePath;
    QString m_osReleasePath;
};
