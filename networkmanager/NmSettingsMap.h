#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariantMap>

// NetworkManager's connection dictionary (D-Bus a{sa{sv}}): setting groups,
// each a dictionary of keys to variant values. The groups keep the order in
// which they were added (or received), which a QMap of groups would sort away;
// keys inside a group are kept sorted, as NetworkManager's own output is.
class NmSettingsMap
{
public:
    // Makes the type known to Qt's D-Bus marshalling; safe to call repeatedly
    // and from any thread.
    static void registerType();

    // Adds a group at the end, or replaces the keys of a group already present.
    void setGroup(const QString &name, const QVariantMap &values);
    // Sets one key, adding the group at the end when it is missing.
    void setValue(const QString &group, const QString &key, const QVariant &value);

    bool contains(const QString &group) const;
    QVariantMap group(const QString &name) const;
    QStringList groupNames() const;
    bool isEmpty() const { return m_groups.isEmpty(); }

    friend QDBusArgument &operator<<(QDBusArgument &argument, const NmSettingsMap &map);
    friend const QDBusArgument &operator>>(const QDBusArgument &argument, NmSettingsMap &map);

private:
    int indexOf(const QString &group) const;

    QList<QPair<QString, QVariantMap>> m_groups;
};

Q_DECLARE_METATYPE(NmSettingsMap)
