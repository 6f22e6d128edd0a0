/*
 * Keeps the setting groups as an ordered list of name and dictionary pairs and streams them to and
 * from D-Bus. Both setters look a name up before appending, and reading from the bus goes through
 * the same path, so a group name occurs once at most. The type has to be registered before Qt can
 * marshal it inside a message.
 */
#include "networkmanager/NmSettingsMap.h"

#include <QDBusMetaType>

void NmSettingsMap::registerType()
{
    // A function-local static makes the registration happen once, thread-safely.
    static const QMetaType type = qDBusRegisterMetaType<NmSettingsMap>();
    Q_UNUSED(type);
}

void NmSettingsMap::setGroup(const QString &name, const QVariantMap &values)
{
    const int index = indexOf(name);
    // A replaced group keeps its place in the order; only a new name goes to the end.
    if (index < 0)
        m_groups.append(qMakePair(name, values));
    else
        m_groups[index].second = values;
}

void NmSettingsMap::setValue(const QString &group, const QString &key, const QVariant &value)
{
    const int index = indexOf(group);
    if (index < 0)
        m_groups.append(qMakePair(group, QVariantMap{{key, value}}));
    else
        m_groups[index].second.insert(key, value);
}

bool NmSettingsMap::contains(const QString &group) const
{
    return indexOf(group) >= 0;
}

QVariantMap NmSettingsMap::group(const QString &name) const
{
    const int index = indexOf(name);
    // An absent group and a group without keys both come back empty; contains() tells them apart.
    return index < 0 ? QVariantMap() : m_groups.at(index).second;
}

QStringList NmSettingsMap::groupNames() const
{
    QStringList names;
    for (const auto &group : m_groups)
        names.append(group.first);
    return names;
}

int NmSettingsMap::indexOf(const QString &group) const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).first == group)
            return i;
    }
    return -1;
}

QDBusArgument &operator<<(QDBusArgument &argument, const NmSettingsMap &map)
{
    // The key and value types are declared up front so that even a map without groups carries its
    // full signature.
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
    for (const auto &group : map.m_groups) {
        argument.beginMapEntry();
        argument << group.first << group.second;
        argument.endMapEntry();
    }
    argument.endMap();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NmSettingsMap &map)
{
    // Whatever the target held before is dropped, so the result is the received dictionary alone
    // and not a merge.
    map.m_groups.clear();
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        QVariantMap values;
        argument.beginMapEntry();
        argument >> name >> values;
        argument.endMapEntry();
        // Should a name arrive twice, the later values win at the position of the first.
        map.setGroup(name, values);
    }
    argument.endMap();
    return argument;
}
