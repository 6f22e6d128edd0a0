#pragma once

#include <QByteArray>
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
// locale need, PATH becomes the system's own folders, and TMPDIR goes, as a
// privileged program's C library drops it. A normal user's environment is
// left as it is.
class RootEnvironment
{
public:
    static constexpr const char *SystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

    // Decides over entries as the process holds them ("NAME=value"); root
    // says whether the process runs with root's rights.
    RootEnvironment(bool root, const QList<QByteArray> &entries);
    // This process's environment, with root when its effective user is.
    static RootEnvironment ofThisProcess();

    // The entries the process keeps, in their order: all of them for a normal
    // user; as root each needed name once, the first as the C library reads it.
    const QList<QByteArray> &kept() const { return m_kept; }
    const QStringList &droppedNames() const { return m_dropped; }
    // As root, replaces the process environment by the kept entries, for
    // this process and every program it starts; before any thread runs, as
    // nothing guards the environment against a reader. False when an entry
    // could not be set.
    bool apply() const;
    // The log line naming what was dropped (never a value); empty when
    // nothing changed.
    QString note() const;

private:
    static bool isNeeded(const QByteArray &name);
    void keep(const QByteArray &name, const QByteArray &value);

    bool m_root = false;
    bool m_pathChanged = false;
    QList<QByteArray> m_kept;
    QStringList m_dropped;
};
