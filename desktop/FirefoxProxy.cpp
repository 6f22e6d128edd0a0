#include "desktop/FirefoxProxy.h"

#include "core/Logger.h"
#include "core/SystemUtils.h"

#include <signal.h>
#include <unistd.h>

namespace {

// Each attempt ends one process; so many at once means something keeps
// starting them, and the fix goes on all the same.
constexpr int MaxKillAttempts = 120;
constexpr useconds_t PauseAfterKillUs = 500;

const QByteArray FirefoxExecutable = QByteArrayLiteral("firefox");

} // namespace

FirefoxProxy::FirefoxProxy(ConfigSetting *setting, Logger *logger, XMLConfigParser *parser,
                           Configuration *configuration, ConnectionSettings *connectionSettings,
                           const QString &workingFile)
    : SettingsBase(setting, logger, parser, configuration, connectionSettings),
      m_profiles(std::make_unique<FirefoxProfileList>(logger, workingFile))
{
}

FirefoxProxy::~FirefoxProxy() = default;

bool FirefoxProxy::check()
{
    const std::optional<int> mode = requiredNumber();
    if (!mode)
        return false;
    int type = 0;
    const bool correct = typeForMode(*mode, &type) && m_profiles->checkAllProxySettings(type);
    m_logger->log(correct ? QStringLiteral("Firefox proxy settings are correct.")
                          : QStringLiteral("Firefox proxy settings are not correct."));
    return correct;
}

void FirefoxProxy::fix()
{
    const std::optional<int> mode = requiredNumber();
    if (!mode)
        return;
    stopFirefox();
    int type = 0;
    if (typeForMode(*mode, &type))
        m_profiles->setAllProxySettings(type);
}

bool FirefoxProxy::canFix()
{
    return true;
}

// Automatic detection is Firefox's type 2 ("use this auto-configuration
// URL" would be 4); every other desktop mode leaves Firefox on its default,
// which is to follow the desktop's settings, so the line must be absent.
bool FirefoxProxy::typeForMode(int mode, int *type)
{
    switch (mode) {
    case 1:
        *type = 2;
        return true;
    case 0:
    case 2:
    case 3:
        *type = FirefoxProfileList::NoProxyType;
        return true;
    default:
        m_logger->log(QStringLiteral("Unknown proxy setting of ") + QString::number(mode) + QStringLiteral("!!"));
        return false;
    }
}

// Only the user's own browsers are ended: one run by someone else on the same
// machine is none of this wizard's business, even when it runs as root.
void FirefoxProxy::stopFirefox()
{
    m_logger->log(QStringLiteral("Searching for Firefox processes...."));
    const SystemUtils processes;
    int attempt = 0;
    for (; attempt < MaxKillAttempts; ++attempt) {
        const int pid = processes.findOwnProcessId(FirefoxExecutable);
        if (pid == 0)
            break;
        m_logger->log(QStringLiteral("Killing PID ") + QString::number(pid));
        ::kill(pid, SIGKILL);
        ::usleep(PauseAfterKillUs);
    }
    if (attempt == MaxKillAttempts)
        m_logger->log(QStringLiteral("Either we couldn't kill Firefox, or there are a *TON* of Firefox instances "
                                     "running.  This may not work!"));
}
