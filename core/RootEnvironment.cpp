#include "core/RootEnvironment.h"

#include "core/BusAddress.h"
#include "core/UserAccount.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

using Check = EnvironmentNames::Check;

// The platforms the wizard shows on, by their bare names: an option
// (vnc:port=N, a file, a size) or another plugin (vnc, linuxfb, a
// fallback list) is the user's choice of where root's window goes.
const char *const Platforms[] = {"xcb", "wayland", "offscreen"};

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

// The system bus's own account, which runs its daemon on Debian; none when
// the system has no such account.
QList<uid_t> systemBusOwners()
{
    QList<uid_t> owners{0};
    if (const std::optional<UserAccount> account = UserAccount::byName("messagebus"))
        owners.append(account->uid);
    return owners;
}

// A file the display's library will read as root: opened as it would be,
// but without following a link at its name or waiting on a pipe or a device.
QString authorityRefusal(const QByteArray &path, const QList<uid_t> &owners)
{
    if (!path.startsWith('/'))
        return QStringLiteral("a path that is not absolute");
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? QStringLiteral("a link") : QStringLiteral("a file that cannot be opened");
    struct stat status;
    QString refusal;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        refusal = QStringLiteral("not a regular file");
    else if (!owners.contains(status.st_uid))
        refusal = QStringLiteral("a file of another user");
    ::close(fd);
    return refusal;
}

// As sudo checks a zone: a rule or a name below the system's zone folder
// (an optional ':' first), never a path of its own or one that climbs out.
QString timeZoneRefusal(const QByteArray &value)
{
    const QByteArray zone = value.startsWith(':') ? value.mid(1) : value;
    if (zone.startsWith('/') || zone.contains(".."))
        return QStringLiteral("a path to a file");
    for (const char c : zone) {
        if (uchar(c) <= ' ' || uchar(c) == 0x7f)
            return QStringLiteral("spaces or control characters");
    }
    if (zone.size() >= PATH_MAX)
        return QStringLiteral("too long");
    return QString();
}

} // namespace

RootEnvironment::RootEnvironment(bool root, const QList<QByteArray> &entries)
    : RootEnvironment(root, entries, Invoker::find(0, entries, Invoker::NoLoginUid))
{
}

RootEnvironment::RootEnvironment(bool root, const QList<QByteArray> &entries, const Invoker &invoker)
    : m_root(root), m_invoker(invoker)
{
    if (!root) {
        m_kept = entries;
        return;
    }
    QList<QByteArray> seen;
    for (const QByteArray &entry : entries) {
        const QByteArray name = nameOf(entry);
        if (seen.contains(name))
            continue;
        seen.append(name);
        const EnvironmentNames::Name *row = EnvironmentNames::find(name);
        const QString why = row && name.size() < entry.size() ? refusal(*row, name, entry.mid(name.size() + 1))
                                                             : QString();
        if (!row || name.size() == entry.size() || !why.isEmpty()) {
            m_dropped.append(printable(name));
            if (!why.isEmpty())
                m_why.insert(m_dropped.constLast(), why);
        } else {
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
    return RootEnvironment(::geteuid() == 0, entries, Invoker::ofThisProcess());
}

QString RootEnvironment::refusal(const EnvironmentNames::Name &row, const QByteArray &name,
                                 const QByteArray &value) const
{
    QList<uid_t> rootAndInvoker{0};
    if (m_invoker.isKnown())
        rootAndInvoker.append(m_invoker.uid());
    switch (row.check) {
    case Check::Any:
    case Check::SystemPath:
        return QString();
    case Check::SystemBus:
        return BusAddress::refusal(value, systemBusOwners(), BusAddress::Abstract::Refused);
    case Check::SessionBus:
        return BusAddress::refusal(value, rootAndInvoker, BusAddress::Abstract::Allowed);
    case Check::Platform:
        return std::any_of(std::begin(Platforms), std::end(Platforms),
                           [&value](const char *platform) { return value == platform; })
                   ? QString()
                   : QStringLiteral("not a bare xcb, wayland or offscreen");
    case Check::Authority:
        return authorityRefusal(value, rootAndInvoker);
    case Check::TimeZone:
        return timeZoneRefusal(value);
    case Check::NoPath:
        return value.contains('/') || value.contains("..") || value.contains('%')
                   ? QStringLiteral("a path or a format")
                   : QString();
    case Check::Invoker:
        if (m_invoker.source() == name)
            return QString();
        return m_invoker.isKnown() ? QStringLiteral("the invoking user is not taken from it")
                                   : m_invoker.description();
    }
    return QStringLiteral("an unknown check");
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
    if (!m_dropped.isEmpty()) {
        QStringList names;
        for (const QString &name : m_dropped)
            names.append(m_why.contains(name) ? name + QStringLiteral(" (") + m_why.value(name) + QLatin1Char(')')
                                              : name);
        text += QStringLiteral(" Dropped: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (m_pathChanged)
        text += QStringLiteral(" PATH is the system's: ") + QLatin1String(SystemPath) + QLatin1Char('.');
    return text;
}
