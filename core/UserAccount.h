#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// A user's entry in the account database, read once and kept by value, so
// that nothing refers to the C library's buffers afterwards.
struct UserAccount
{
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    // The home the account names.
    QString home;

    // None when no account has the id or the name.
    static std::optional<UserAccount> byUid(uid_t uid);
    static std::optional<UserAccount> byName(const char *name);

    // For the log: "alice (uid 1000)".
    QString description() const;
};
