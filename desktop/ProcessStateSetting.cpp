/*
 * Looks the named program up by process id and passes the check when its presence agrees with what
 * the setting asks for, after logging which of the four combinations was found.
 */
#include "desktop/ProcessStateSetting.h"

#include "core/Logger.h"
#include "core/SystemUtils.h"
#include "core/config/ConfigSetting.h"

ProcessStateSetting::ProcessStateSetting(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                                         Configuration *configuration, ConnectionSettings *connectionSettings)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings)
{
}

bool ProcessStateSetting::check()
{
    const QString name = m_setting->getAdditionalValue();
    // The text is compared as it stands, so "01", "true" and an empty value all ask for the
    // program not to run.
    const bool shouldRun = m_setting->getRequiredValue() == QLatin1String("1");
    // A process id of 0 is taken as "no such process"; any other id counts as running.
    const bool running = SystemUtils().findProcessId(name.toLatin1()) != 0;

    const QString process = QStringLiteral("Process '") + name + QStringLiteral("' ");
    if (shouldRun && running)
        m_logger->log(process + QStringLiteral("is running.  (And should be.)"));
    else if (shouldRun)
        m_logger->log(process + QStringLiteral("is NOT running.  (But should be.)"));
    else if (running)
        m_logger->log(process + QStringLiteral("is running, but should NOT be."));
    else
        m_logger->log(process + QStringLiteral("is NOT running.  (And should NOT be.)"));
    // Two equal flags pass, so a program that is unwanted and absent is as correct as one that is
    // wanted and running.
    return shouldRun == running;
}
