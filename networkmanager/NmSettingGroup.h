#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <variant>

class ConnectionSettings;

// One setting group of NetworkManager's connection dictionary as a table of the
// keys that carry fields of the connection record. A row names the key, the
// D-Bus type its value travels as and the record field behind it, and says
// which forms of the connection carry it. The same rows build the group, read a
// saved connection's group back into a record and, where GConf stores the same
// key, give its GConf entry: a new key is a new row. What a group holds beyond
// record fields (fixed values, keys chosen by other fields) its builder adds.
struct NmSettingGroup
{
    // How a value travels on D-Bus, and so how it is read back.
    enum class Type {
        Text,        // s
        TextList,    // as holding the one value; read back only from a list of exactly one
        Bytes,       // ay
        Boolean,     // b
        Certificate, // ay: "file://", the path and a NUL; read back as the plain path
    };

    // The forms of the connection that carry a key.
    enum Form {
        Sent = 0x1,     // the dictionary of AddConnection and Update
        ReadBack = 0x2, // copied from a saved connection into the record
        GConf = 0x4,    // an entry of the older generation's GConf form, under the same key
    };

    using Field = std::variant<QString ConnectionSettings::*, QByteArray ConnectionSettings::*,
                               bool ConnectionSettings::*>;

    struct Key
    {
        QString name;
        Type type;
        Field field;
        int forms;
    };

    QString name;
    QList<Key> keys;

    // A key's value as it travels; invalid when the record leaves the key out.
    // A text or bytes key is written when not empty, a boolean only when false:
    // true is the default of the one boolean the record carries, autoconnect.
    static QVariant value(const Key &key, const ConnectionSettings &settings);

    // The keys this program sends, as the group's dictionary.
    QVariantMap build(const ConnectionSettings &settings) const;

    // Copies the keys read back that a saved connection's group holds into the
    // record, in the order of the rows; an absent key leaves its field as it was.
    void read(const QVariantMap &values, ConnectionSettings &settings) const;
};
