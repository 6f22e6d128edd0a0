#include "core/config/ThreadLoadConfig.h"

#include "core/AlternateSignalStack.h"
#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/Configuration.h"
#include "core/config/DeviceKinds.h"
#include "core/config/DeviceSnapshot.h"
#include "core/config/RoutingRule.h"
#include "core/config/WizardPages.h"
#include "core/config/XMLConfigParser.h"

#include <QCoreApplication>

#include <memory>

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

// `lshw` alone takes longer than reading a normal configuration, so the
// machine description is refreshed on a thread of its own beside the load;
// the load's results are final only when both are done.
void ThreadLoadConfig::run()
{
    const AlternateSignalStack signalStack;
    std::unique_ptr<QThread> description;
    if (HardwareConfig *hardware = m_configuration->m_hardwareConfig) {
        description.reset(QThread::create([hardware] {
            const AlternateSignalStack descriptionSignalStack;
            hardware->gather();
        }));
        description->start();
    }
    load();
    if (description)
        description->wait();
}

void ThreadLoadConfig::load()
{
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
    // was counted. NetworkManager's devices are read once for the whole load,
    // so the count, the interface choice and the profile choice all judge the
    // same machine, even when it changes meanwhile.
    m_logger->log(QStringLiteral("Checking for valid networks for this platform."));
    DeviceSnapshot devices(m_logger);
    DeviceKinds kinds(m_logger, &devices);
    int count = 0;
    int firstApplicable = -1;
    for (int i = 0; i < m_parser->getNetworkItemCount(); ++i) {
        NetworkItem item = m_parser->getNetworkItem(i);
        if (item.findApplicableProfiles(&kinds) && !item.getIsHidden()) {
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

    m_nextPage = RoutingRule::nextPageForNetwork(m_parser, m_configuration, m_logger, &devices);
    m_logger->log(QStringLiteral("Going to page ") + QString::number(m_nextPage));
}
