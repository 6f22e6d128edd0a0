#pragma once

#include "core/OsReleaseInfo.h"

#include <QByteArray>
#include <QString>

class Configuration;
class ConnectionSettings;
class Logger;
class XMLConfigParser;

// Small operations through which the system looks at and nudges the desktop
// session. Callers make one as a temporary wherever it is needed; the object only
// remembers where the system's directories and release files are, so every
// operation may be called from any thread.
class SystemUtils
{
public:
    // Where the operations look. Production code uses the defaults; tests point
    // them at fixture directories.
    struct Paths
    {
        QString procDir = QStringLiteral("/proc/");
        QString tmpDir = QStringLiteral("/tmp/");
        QString lsbRelease = QString::fromLatin1(OsReleaseInfo::LsbReleasePath);
        QString osRelease = QString::fromLatin1(OsReleaseInfo::OsReleasePath);
    };

    SystemUtils() = default;
    explicit SystemUtils(const Paths &paths);

    // A copy of the text without the characters that mean something to a shell
    // or in a URL ( : & | ; , = " \ * [ ] $ @ ! % < > # ( ) ).
    QString stripSpecialChars(const QString &text) const;

    // The number of the first process (in directory order) whose executable path
    // contains the name; 0 when there is none.
    int findProcessId(const QByteArray &name) const;
    // The same search limited to other processes of the user running this
    // program: another user's match, and this program itself, are passed over
    // and the search goes on. For callers that act on the process they find.
    int findOwnProcessId(const QByteArray &name) const;

    // Starts NetworkManager's desktop applet when it is not running (not on Fedora).
    void ensureNmApplet(Logger *logger) const;

    // True when the temporary directory holds an entry whose name starts with
    // "keyring" and that belongs to the user named by $USER.
    bool isKeyringValid(Logger *logger) const;

    // True when the content of the configuration file at the path matches the
    // checksum of the parsed document (see core/ConfigChecksum.h).
    bool verifyConfigChecksum(const QString &path, XMLConfigParser *parser, Logger *logger) const;

    // The saved settings of the connection that NetworkManager runs on the
    // session's chosen device, as a new record owned by the caller; null when
    // there is none or it cannot be read.
    ConnectionSettings *getLiveConnectionSettings(Logger *logger, Configuration *configuration) const;

private:
    int findProcess(const QByteArray &name, bool ownOnly) const;

    Paths m_paths;
};
