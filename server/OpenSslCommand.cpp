#include "server/OpenSslCommand.h"

#include <QProcess>

#include <sys/stat.h>

bool OpenSslCommand::run(const QStringList &arguments, const QByteArray &input, const QString &outputFile)
{
    QProcess openssl;
    if (input.isEmpty())
        openssl.setStandardInputFile(QProcess::nullDevice());
    openssl.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.setChildProcessModifier([] { ::umask(077); });
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(-1))
        return false;
    if (!input.isEmpty()) {
        openssl.write(input);
        openssl.closeWriteChannel();
    }
    return openssl.waitForFinished(-1) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}
