#pragma once

#include "core/EnvironmentNames.h"
#include "core/Invoker.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The environment the process keeps when it runs as root. Started with
// `su -m` or `sudo -E`, root gets the user's environment, and much of it
// names code to load or run: Qt and GTK modules, the dynamic loader's
// libraries, typelibs, Python paths, a BASH_ENV, a browser, PATH with the
// user's own folders first. Each would be the user's code with root's
// rights, in the wizard or in any program it starts. As root the environment
// is cut to an allow-list of what the display, the buses, the home and the
// locale need (EnvironmentNames), PATH becomes the system's own folders, and
// TMPDIR goes, as a privileged program's C library drops it. A name on the
// list is only as safe as the values it accepts: a bus address can name a
// program to run, a platform can open a port, a zone or a locale can be a
// path to a pipe that holds the start-up. So as root each such value is
// checked too, and dropped when root cannot vouch for it: the system bus a
// socket of root's or of its own service account, the session bus one of
// root's or of the invoking user's (BusAddress; without a system bus address
// the system's own bus is used), the platform a bare name, XAUTHORITY a
// regular file of root's or of the invoking user's, the locale and the zone
// no path. A normal user's environment is left as it is.
class RootEnvironment
{
public:
    static constexpr const char *SystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

    // Decides over entries as the process holds them ("NAME=value"); root
    // says whether the process runs with root's rights, invoker who started
    // it (whose session bus and display root may use).
    RootEnvironment(bool root, const QList<QByteArray> &entries, const Invoker &invoker);
    // The same for a process whose real user is root and whose session has
    // no login uid: the invoker is the one the entries name.
    RootEnvironment(bool root, const QList<QByteArray> &entries);
    // This process's environment, with root when its effective user is.
    static RootEnvironment ofThisProcess();

    bool isRoot() const { return m_root; }
    // The entries the process keeps, in their order: all of them for a normal
    // user; as root each needed name once, the first as the C library reads it.
    const QList<QByteArray> &kept() const { return m_kept; }
    const QStringList &droppedNames() const { return m_dropped; }
    // Why a dropped name's value was not kept; empty for a name dropped
    // whatever its value.
    QString whyDropped(const QString &name) const { return m_why.value(name); }
    const Invoker &invoker() const { return m_invoker; }
    // As root, replaces the process environment by the kept entries, for
    // this process and every program it starts; before any thread runs, as
    // nothing guards the environment against a reader. False when an entry
    // could not be set.
    bool apply() const;
    // The log line naming what was dropped and, for a value refused, why
    // (never a value); empty when nothing changed.
    QString note() const;

private:
    QString refusal(const EnvironmentNames::Name &row, const QByteArray &name, const QByteArray &value) const;
    void keep(const QByteArray &name, const QByteArray &value);

    bool m_root = false;
    Invoker m_invoker;
    bool m_pathChanged = false;
    QList<QByteArray> m_kept;
    QStringList m_dropped;
    QHash<QString, QString> m_why;
};
