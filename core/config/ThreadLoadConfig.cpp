#include "core/config/ThreadLoadConfig.h"

#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "core/config/DeviceKinds.h"
#include "core/config/RoutingRule.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>

ThreadLoadConfig::ThreadLoadConfig(XMLConfigParser *parser, Configuration *configuration, Logger *logger)
    : m_parser(parser), m_logger(logger), m_configuration(configuration)
{
}

// Deleting a running thread would abort the process; the page's thread is
// waited for instead.
ThreadLoadConfig::~ThreadLoadConfig()
{
    wait();
}

void ThreadLoadConfig::run()
{
    if (m_configuration->m_hardwareConfig)
        m_configuration->m_hardwareConfig->gather();

    m_logger->log(QStringLiteral("Starting configuration parser."));
    m_configFolder = QCoreApplication::applicationDirPath();
    const QString path = m_configFolder + QStringLiteral("/network_config.xml");
    if (!m_parser->parse(path)) {
        m_logger->log(QStringLiteral("Unable to open the configuration file at '") + path + QStringLiteral("'"));
        m_errorCode = UnreadableFile;
        return;
    }

    // A modified file is reported, not refused: the page asks the user.
    m_logger->log(QStringLiteral("Validating checksum."));
    if (!SystemUtils().verifyConfigChecksum(path, m_parser, m_logger))
        m_checksumOk = false;

    // The conditions are evaluated once: the network selected is the one that
    // was counted, even when the machine changes while they are evaluated.
    // NetworkManager is asked once per kind of adapter for the whole pass.
    m_logger->log(QStringLiteral("Checking for valid networks for this platform."));
    DeviceKinds devices(m_logger);
    int count = 0;
    int firstApplicable = -1;
    for (int i = 0; i < m_parser->getNetworkItemCount(); ++i) {
        NetworkItem item = m_parser->getNetworkItem(i);
        if (item.findApplicableProfiles(&devices) && !item.getIsHidden()) {
            if (count == 0)
                firstApplicable = i;
            ++count;
        }
    }

    if (count == 0) {
        m_logger->log(QStringLiteral("No valid networks found in the configuration."));
        m_errorCode = NoApplicableNetwork;
        return;
    }
    if (count > 1) {
        m_logger->log(QStringLiteral("More than one possible network found.  Asking the user to select one."));
        m_nextPage = PageId::NetworkList;
        return;
    }

    m_logger->log(QStringLiteral("Only one network configuration found.  Auto-selecting it."));
    m_configuration->setNetworkIndex(firstApplicable);
    m_logger->log(QStringLiteral("Auto-selected network '") + m_parser->getNetworkItem(firstApplicable).getName()
                  + QStringLiteral("'."));

    m_nextPage = RoutingRule::nextPageForNetwork(m_parser, m_configuration, m_logger);
    m_logger->log(QStringLiteral("Going to page ") + QString::number(m_nextPage));
}
