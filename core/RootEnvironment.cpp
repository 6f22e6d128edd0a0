#include "core/RootEnvironment.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

extern char **environ;

namespace {

const char *const NeededNames[] = {
    // The display
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
    // The buses
    "DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
    // The user and the home whose settings the wizard writes
    "HOME", "USER", "LOGNAME",
    // The locale, the clock, the terminal
    "LANG", "LANGUAGE", "TZ", "TERM",
    // The one-copy lock's folder, checked before the lock uses it
    "XDG_RUNTIME_DIR",
    // Replaced by the system's own folders
    "PATH",
};

QByteArray nameOf(const QByteArray &entry)
{
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

// A name goes to the log as it is unless it holds what could pass for a line
// of its own or a control sequence.
QString printable(const QByteArray &name)
{
    QString text;
    for (const char c : name)
        text += c > ' ' && c < 0x7f ? QChar::fromLatin1(c) : QLatin1Char('?');
    return text;
}

} // namespace

RootEnvironment::RootEnvironment(bool root, const QList<QByteArray> &entries) : m_root(root)
{
    if (!root) {
        m_kept = entries;
        return;
    }
    QList<QByteArray> seen;
    for (const QByteArray &entry : entries) {
        const QByteArray name = nameOf(entry);
        const bool first = !seen.contains(name);
        seen.append(name);
        if (!isNeeded(name) || name.size() == entry.size()) {
            if (first)
                m_dropped.append(printable(name));
        } else if (first) {
            keep(name, entry.mid(name.size() + 1));
        }
    }
    const bool pathKept = std::any_of(m_kept.cbegin(), m_kept.cend(),
                                      [](const QByteArray &entry) { return nameOf(entry) == "PATH"; });
    if (!pathKept)
        keep("PATH", SystemPath);
}

RootEnvironment RootEnvironment::ofThisProcess()
{
    QList<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.append(QByteArray(*entry));
    return RootEnvironment(::geteuid() == 0, entries);
}

bool RootEnvironment::isNeeded(const QByteArray &name)
{
    if (name.startsWith("LC_"))
        return true;
    for (const char *needed : NeededNames) {
        if (name == needed)
            return true;
    }
    return false;
}

void RootEnvironment::keep(const QByteArray &name, const QByteArray &value)
{
    if (name == "PATH") {
        m_pathChanged = value != SystemPath;
        m_kept.append(name + '=' + SystemPath);
        return;
    }
    m_kept.append(name + '=' + value);
}

bool RootEnvironment::apply() const
{
    if (!m_root)
        return true;
    if (::clearenv() != 0)
        return false;
    bool allSet = true;
    for (const QByteArray &entry : m_kept) {
        const QByteArray name = nameOf(entry);
        allSet = ::setenv(name.constData(), entry.constData() + name.size() + 1, 1) == 0 && allSet;
    }
    return allSet;
}

QString RootEnvironment::note() const
{
    if (m_dropped.isEmpty() && !m_pathChanged)
        return QString();
    QString text = QStringLiteral("Running as root: the environment keeps only what the wizard needs.");
    if (!m_dropped.isEmpty())
        text += QStringLiteral(" Dropped: ") + m_dropped.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (m_pathChanged)
        text += QStringLiteral(" PATH is the system's: ") + QLatin1String(SystemPath) + QLatin1Char('.');
    return text;
}
