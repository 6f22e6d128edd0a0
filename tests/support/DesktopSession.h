#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class GConfEntryList;

// The private desktop session of tests run by with-desktop-session: GConf
// through gconftool-2 and the unlocked keyring through secret-tool, both
// looked at the way a user of that session would.
namespace DesktopSession {

// True inside with-desktop-session: HOME is a temporary directory of its own.
bool active();

// gconftool-2 --dump of the directory, read with GConfReader.
GConfEntryList dump(const QString &directory);
QByteArray dumpText(const QString &directory);
// gconftool-2 --load of an entry file made from the text.
bool load(const QByteArray &entryFile);
// Removes everything under the directory.
bool clear(const QString &directory);

// The secret of the keyring item with exactly these attributes; empty when
// there is none.
QByteArray lookupSecret(const QMap<QString, QString> &attributes);
// The labels of every keyring item with these attributes.
QStringList searchLabels(const QMap<QString, QString> &attributes);

// Locks the default keyring, as after a login that did not unlock it. It stays
// locked for the rest of the session: unlocking asks for a prompt the test
// session does not have.
bool lockKeyring();

} // namespace DesktopSession
