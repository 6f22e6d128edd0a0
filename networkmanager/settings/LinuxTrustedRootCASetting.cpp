#include "networkmanager/settings/LinuxTrustedRootCASetting.h"

#include "core/HomeFolder.h"
#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/WorkingFile.h"
#include "core/WorkingFolder.h"
#include "core/config/ConfigSetting.h"
#include "core/config/Configuration.h"
#include "core/config/XMLConfigParser.h"
#include "networkmanager/ConnectionSettings.h"
#include "server/OpenSslCommand.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used when the chosen network has no usable name.
const QString DefaultFileStem = QStringLiteral("connectionCertificate");

} // namespace

LinuxTrustedRootCASetting::LinuxTrustedRootCASetting(ConfigSetting *setting, Logger *logger,
                                                     XMLConfigParser *parser, Configuration *configuration,
                                                     ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_done(false)
{
}

bool LinuxTrustedRootCASetting::check()
{
    return m_done;
}

void LinuxTrustedRootCASetting::fix()
{
    m_done = installCertificate();
}

bool LinuxTrustedRootCASetting::canFix()
{
    return true;
}

// The network name comes from the administrator's file and ends up in a path:
// it must stay one file name inside ~/.certificates. Removing "/" is enough for
// that, since the caller always appends "-CA.pem" or "-CA.der" to the stem.
QString LinuxTrustedRootCASetting::certificateFileStem(const QString &networkName)
{
    QString stem = SystemUtils().stripSpecialChars(networkName);
    stem.remove(QLatin1Char('/'));
    stem.remove(QChar(0));
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        return DefaultFileStem;
    return stem;
}

bool LinuxTrustedRootCASetting::installCertificate()
{
    m_logger->log(QStringLiteral("Checking root CA settings..."));

    const QString pemText = m_setting->getUnenforcedValue();
    if (pemText.isEmpty()) {
        m_logger->log(QStringLiteral("No certificate data was provided in the configuration!?"));
        return false;
    }

    const QString fingerprint = m_setting->getAdditionalValue();
    if (m_connectionSettings->hasInstalledCaFingerprint(fingerprint)) {
        m_logger->log(QStringLiteral("Certificate with fingerprint '") + fingerprint
                      + QStringLiteral("' is already installed.  Moving on..."));
        return true;
    }

    // An empty HOME would put the directory at the file system's root.
    if (qEnvironmentVariableIsEmpty("HOME")) {
        m_logger->log(QStringLiteral("Unable to get users home directory!"));
        return false;
    }
    const QString home = QDir::homePath();
    m_logger->log(QStringLiteral("User's home directory is : ") + home);

    const QString directory = home + QStringLiteral("/.certificates");
    const HomeFolder certificates = HomeFolder::home(m_logger).folder(QStringLiteral(".certificates"),
                                                                      HomeFolder::Missing::Create);
    if (!certificates.isOpen()) {
        m_logger->log(QStringLiteral("Failed to create directory for certificates!"));
        return false;
    }
    m_logger->log(QStringLiteral("Will write certificates to : ") + directory);
    logPathPermissions(directory);

    const QString name = networkName();
    const QString stem = certificateFileStem(name);
    const QString pemName = stem + QStringLiteral("-CA.pem");
    const QString derName = stem + QStringLiteral("-CA.der");
    const QString pemPath = directory + QLatin1Char('/') + pemName;
    const QString derPath = directory + QLatin1Char('/') + derName;
    if (name.isEmpty())
        m_logger->log(QStringLiteral("WARNING : Unable to determine the connection name at this point in the "
                                     "program.  The new certificate may overwrite an older one!!!"));

    m_logger->log(QStringLiteral("Installing root CA certificate #")
                  + QString::number(m_connectionSettings->m_installedCaCount + 1));
    if (!writePemFile(certificates, pemName, pemPath))
        return false;
    m_connectionSettings->m_installedCaCount++;

    // The DER form holds only the first certificate of the file, so with
    // several root CAs the connection has to trust the PEM file.
    QString chosenPath = pemPath;
    if (!convertToDer(certificates, pemName, derName, pemPath, derPath))
        m_logger->log(QStringLiteral("Unable to convert the certificate to DER format.  "
                                     "Will attempt to use PEM format."));
    else if (m_connectionSettings->m_installedCaCount == 1)
        chosenPath = derPath;
    else
        m_logger->log(QStringLiteral("Multiple root CAs.  Using PEM format."));

    m_connectionSettings->setCaCert(chosenPath);
    m_connectionSettings->addInstalledCaFingerprint(fingerprint);
    return true;
}

// Without a chosen network the name is empty, which gives the default file name.
QString LinuxTrustedRootCASetting::networkName() const
{
    return m_parser->getNetworkItem(m_configuration->getNetworkIndex()).getName();
}

// The first root CA of a run replaces the file; later ones are appended.
bool LinuxTrustedRootCASetting::writePemFile(const HomeFolder &certificates, const QString &pemName,
                                             const QString &pemPath)
{
    const bool append = m_connectionSettings->m_installedCaCount > 0;
    m_logger->log(append ? QStringLiteral("Will append to the certificate file at : ") + pemPath
                         : QStringLiteral("Will create new certificate file at : ") + pemPath);
    // A certificate cut short (a full disk) would make the connection trust
    // nothing, or fail later without saying why.
    const QByteArray content = m_setting->getUnenforcedValue().toLocal8Bit() + '\n';
    const HomeFolder::Write result = append ? certificates.append(pemName, content)
                                            : certificates.replace(pemName, content, 0644, HomeFolder::Owner::Home);
    switch (result) {
    case HomeFolder::Write::Done:
        return true;
    case HomeFolder::Write::NotCreated:
        m_logger->log(append ? QStringLiteral("Unable to append to existing certificate file.")
                             : QStringLiteral("Unable to create the certificate file."));
        break;
    case HomeFolder::Write::NotWritten:
        m_logger->log(QStringLiteral("Unable to write the certificate file."));
        break;
    }
    logPathPermissions(pemPath);
    return false;
}

// openssl is started directly with each path as one argument, so nothing in a
// path is ever read by a shell. It reads and writes by name, through any link
// on the way: it works on copies in the run's private folder, and the result
// is put in place from there.
bool LinuxTrustedRootCASetting::convertToDer(const HomeFolder &certificates, const QString &pemName,
                                             const QString &derName, const QString &pemPath, const QString &derPath)
{
    m_logger->log(QStringLiteral("openssl x509 -inform PEM -in \"%1\" -outform DER -out \"%2\"")
                      .arg(pemPath, derPath));

    const WorkingFolder &folder = WorkingFolder::forRun();
    const QString pemCopy = folder.filePath(QStringLiteral("root-ca.pem"));
    const QString converted = folder.filePath(QStringLiteral("root-ca.der"));
    const auto removeCopies = qScopeGuard([&] {
        WorkingFile(pemCopy).remove();
        WorkingFile(converted).remove();
    });
    QFile pem;
    if (!certificates.openForReading(pemName, pem))
        return false;
    WorkingFile copy(pemCopy);
    if (!copy.create() || !copy.write(pem.readAll()) || pem.error() != QFileDevice::NoError || !copy.close())
        return false;
    if (!OpenSslCommand::run({QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("PEM"),
                              QStringLiteral("-in"), pemCopy, QStringLiteral("-outform"), QStringLiteral("DER"),
                              QStringLiteral("-out"), converted}))
        return false;
    QFile der(converted);
    if (!der.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = der.readAll();
    return !content.isEmpty() && certificates.replace(derName, content, 0644, HomeFolder::Owner::Home)
                                     == HomeFolder::Write::Done;
}

void LinuxTrustedRootCASetting::logPathPermissions(const QString &path)
{
    m_logger->log(QStringLiteral("Perms and ownership for : ") + path);
    m_logger->log(QStringLiteral("    - Current user ID : ") + QString::number(getuid()));

    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        m_logger->log(QStringLiteral("Unable to stat path : ") + path);
        return;
    }
    m_logger->log(QStringLiteral("    - Path owned by UID : ") + QString::number(status.st_uid));
    if (status.st_mode & S_IRUSR)
        m_logger->log(QStringLiteral("    - Owner has read permission."));
    if (status.st_mode & S_IWUSR)
        m_logger->log(QStringLiteral("    - Owner has write permission."));
    if (status.st_mode & S_IXUSR)
        m_logger->log(QStringLiteral("    - Owner has execute permission."));
}
