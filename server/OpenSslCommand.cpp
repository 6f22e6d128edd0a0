#include "server/OpenSslCommand.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

// openssl reads a configuration file named in OPENSSL_CONF at start, which may
// load engines and provider modules (shared libraries), and writes a seed file
// named in RANDFILE back at exit. Run as root with the user's environment, that
// would be the user's code and files under root's rights: openssl gets the
// environment without any of its own variables and so reads only the system's
// configuration.
QProcessEnvironment OpenSslCommand::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("OPENSSL_")) || name == QLatin1String("RANDFILE"))
            environment.remove(name);
    }
    return environment;
}

bool OpenSslCommand::run(const QStringList &arguments, const QByteArray &input, const QString &outputFile)
{
    QProcess openssl;
    if (input.isEmpty())
        openssl.setStandardInputFile(QProcess::nullDevice());
    openssl.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.setChildProcessModifier([] { ::umask(077); });
    openssl.setProcessEnvironment(environment());
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(-1))
        return false;
    if (!input.isEmpty()) {
        openssl.write(input);
        openssl.closeWriteChannel();
    }
    return openssl.waitForFinished(-1) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}
