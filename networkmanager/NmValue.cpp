/*
 * Converts between the variants that D-Bus delivers and the plain strings, booleans and paths of
 * the record. The readers choose by the variant's runtime type, because one setting can arrive in
 * several shapes, and certificate() writes the form that certificatePath() takes apart again.
 */
#include "networkmanager/NmValue.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>

namespace {

const QString FileScheme = QStringLiteral("file://");

} // namespace

QByteArray NmValue::beforeNul(const QByteArray &bytes)
{
    // Without a NUL the array is returned whole; "abc\0\0" gives "abc", and a leading NUL gives an
    // empty array.
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

QString NmValue::text(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromLatin1(beforeNul(value.toByteArray()));
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        return list.size() == 1 ? list.first() : QString();
    }
    default:
        // The id of this type is assigned at run time, so it cannot be a case label.
        if (value.userType() == qMetaTypeId<QDBusObjectPath>())
            return value.value<QDBusObjectPath>().path();
        return value.toString();
    }
}

bool NmValue::boolean(const QVariant &value)
{
    // A boolean may still sit in its D-Bus wrapper; the wrapper itself has to be opened first, as
    // toBool() on it would not reach the value inside.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant().toBool();
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return value.value<QDBusArgument>().asVariant().toBool();
    return value.toBool();
}

// The path keeps the file system's own bytes (UTF-8), which NetworkManager
// also requires.
QByteArray NmValue::certificate(const QString &path)
{
    QByteArray value = FileScheme.toLatin1() + QFile::encodeName(path);
    // The NUL is part of the value: "/etc/ca.pem" becomes 7 + 11 + 1 = 19 bytes.
    value.append('\0');
    return value;
}

QString NmValue::certificatePath(const QVariant &value)
{
    // A path in bytes is the file system's, not Latin-1.
    QString path = value.userType() == QMetaType::QByteArray ? QFile::decodeName(beforeNul(value.toByteArray()))
                                                             : text(value);
    // A path without the scheme passes through unchanged.
    if (path.startsWith(FileScheme))
        path.remove(0, FileScheme.size());
    return path;
}
