#pragma once

#include <QStringList>

class ConnectionSettings;

// What the settings worker needs of the writer of desktop user connections,
// through which the connection is saved on NetworkManager generations without
// AddConnection: writing the connection, and the working files it uses, which
// the worker tests for access before the connection name is set.
class UserConnectionWriter
{
public:
    virtual ~UserConnectionWriter() = default;

    // Writes the connection with its secret; gives the record a uuid when it
    // has none. False, logged by the writer, when the secret or the
    // connection could not be stored: there is then nothing to wait for.
    virtual bool writeUserConnection(ConnectionSettings *settings) = 0;

    // The writer's working files, in the order they are to be tested.
    virtual QStringList workingFiles() const = 0;
};
