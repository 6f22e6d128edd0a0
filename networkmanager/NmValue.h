#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// How values travel in NetworkManager's settings dictionaries and replies, and
// how they are read back whatever form the peer chose.
namespace NmValue {

// The bytes before the first NUL; all of them when there is none.
QByteArray beforeNul(const QByteArray &bytes);

// A value read as text: a string as it is, bytes up to their first NUL, a
// string list only when it holds exactly one element (NetworkManager sends
// "eap" as a list), an object path as its text, anything else in its standard
// text form.
QString text(const QVariant &value);

// A value read as a boolean, also when it arrives wrapped in a variant or a
// structured argument.
bool boolean(const QVariant &value);

// A certificate given by path, as NetworkManager takes it: the bytes of a file
// URL with a terminating NUL, which is part of the value.
QByteArray certificate(const QString &path);

// The plain path of a certificate value, so that writing a record that was
// read back does not prefix the scheme twice.
QString certificatePath(const QVariant &value);

} // namespace NmValue
