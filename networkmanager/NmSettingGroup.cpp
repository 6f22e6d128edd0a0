/*
 * Moves values between a connection record and one settings group, driven by the rows of a key
 * table. Building asks for each row's value and keeps the valid ones; reading goes the other way
 * and writes through the same member pointers. An invalid QVariant is the signal that a key stays
 * out of the group.
 */
#include "networkmanager/NmSettingGroup.h"

#include "networkmanager/ConnectionSettings.h"
#include "networkmanager/NmValue.h"

#include <QStringList>

QVariant NmSettingGroup::value(const Key &key, const ConnectionSettings &settings)
{
    // The row's type decides which alternative is taken from the field variant, so the two must
    // agree: std::get throws std::bad_variant_access for, say, a Boolean row that holds a QString
    // member.
    switch (key.type) {
    case Type::Bytes: {
        const QByteArray bytes = settings.*std::get<QByteArray ConnectionSettings::*>(key.field);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    case Type::Boolean: {
        const bool flag = settings.*std::get<bool ConnectionSettings::*>(key.field);
        return flag ? QVariant() : QVariant(false);
    }
    case Type::Text:
    case Type::TextList:
    case Type::Certificate:
        break;
    }
    // The three types that left the switch are all backed by a QString field and differ only in
    // how the text is wrapped below.
    const QString text = settings.*std::get<QString ConnectionSettings::*>(key.field);
    if (text.isEmpty())
        return QVariant();
    if (key.type == Type::TextList)
        return QStringList{text};
    if (key.type == Type::Certificate)
        return NmValue::certificate(text);
    return text;
}

QVariantMap NmSettingGroup::build(const ConnectionSettings &settings) const
{
    QVariantMap group;
    for (const Key &key : keys) {
        const QVariant sent = (key.forms & Sent) ? value(key, settings) : QVariant();
        if (sent.isValid())
            group.insert(key.name, sent);
    }
    return group;
}

void NmSettingGroup::read(const QVariantMap &values, ConnectionSettings &settings) const
{
    for (const Key &key : keys) {
        // A key that is present overwrites its field even with an empty value. An omitted
        // autoconnect, which stands for true, does not reset a false already in the record, so the
        // record's starting values matter.
        if (!(key.forms & ReadBack) || !values.contains(key.name))
            continue;
        const QVariant received = values.value(key.name);
        switch (key.type) {
        case Type::Text:
        case Type::TextList:
            settings.*std::get<QString ConnectionSettings::*>(key.field) = NmValue::text(received);
            break;
        case Type::Certificate:
            settings.*std::get<QString ConnectionSettings::*>(key.field) = NmValue::certificatePath(received);
            break;
        case Type::Bytes:
            // Bytes are copied whole, including any NUL, whereas text rows stop at the first one.
            settings.*std::get<QByteArray ConnectionSettings::*>(key.field) = received.toByteArray();
            break;
        case Type::Boolean:
            settings.*std::get<bool ConnectionSettings::*>(key.field) = NmValue::boolean(received);
            break;
        }
    }
}
