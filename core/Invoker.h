#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// The user who started the program, when it runs as root on someone's
// behalf: the real user when that is not root (a program made root by its
// file's mode), else the one pkexec names in PKEXEC_UID, else the one sudo
// names in SUDO_UID. Under `su -m` or `sudo -E` these variables are the
// user's to set, so a value is taken only as a plain decimal uid of an
// existing account other than root, and, where the kernel knows which user
// other than root logged in (the audit login uid, which neither su nor sudo
// change), only when it names that user: nobody claims to be someone else. The first variable
// present decides; one that fails the check leaves the invoker unknown
// rather than falling to the next.
class Invoker
{
public:
    // The login uid of a process whose session has none.
    static constexpr uid_t NoLoginUid = uid_t(-1);

    // Decides from the real user, the environment's entries ("NAME=value")
    // and the login uid.
    static Invoker find(uid_t realUid, const QList<QByteArray> &entries, uid_t loginUid);
    // This process's invoker, from its environment as it is now: as root the
    // environment keeps only the variable the invoker came from
    // (RootEnvironment), so the answer is the same before the cut and after.
    static Invoker ofThisProcess();

    bool isKnown() const { return m_known; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    QByteArray name() const { return m_name; }
    // The home the account names.
    QString home() const { return m_home; }
    // The variable the invoker was read from; empty for the real user or none.
    QByteArray source() const { return m_source; }
    // For the log: "alice (uid 1000)", or why no invoker is known.
    QString description() const { return m_description; }

private:
    static Invoker unknown(const QString &why);
    static Invoker account(uid_t uid, const QByteArray &source, const QString &claimedBy);

    bool m_known = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QByteArray m_name;
    QString m_home;
    QByteArray m_source;
    QString m_description;
};
