#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The openssl command, as the certificate request, the answer's unpacking and
// the key's storing run it: from an argument list, never through a shell.
namespace OpenSslCommand {

// Runs openssl and waits for it. Every file it creates is owner-only, since
// the keys it writes are the user's secrets. The input, when given, is its
// standard input (a password stays off the command line); its standard output
// goes to the output file when one is named; all else it prints is dropped.
// True when it exited normally with status 0.
bool run(const QStringList &arguments, const QByteArray &input = QByteArray(),
         const QString &outputFile = QString());

// The environment openssl runs with: this process's, without the variables
// that make openssl read or write files of their choosing.
QProcessEnvironment environment();

} // namespace OpenSslCommand
