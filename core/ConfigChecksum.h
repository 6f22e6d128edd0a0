#pragma once

#include <QByteArray>
#include <QString>

// How a configuration file's checksum is computed from the file's text. The one
// implementation, shared by the check at load time and the tools that sign files.

// The text between the first "<content>" and the first "</content>", with every
// " & " written as " &amp; " (a file may carry either form; both give one digest).
// A missing start marker starts the content at character 8; a missing end marker,
// or one before the start, runs it to the end of the text.
QString extractChecksumContent(const QString &fileText);

// keyedDigest of the UTF-8 bytes of the content: 32 lower-case hexadecimal characters.
QByteArray computeConfigChecksum(const QString &fileText);

// The checksum of a configuration file from its bytes, read as the load reads
// it: decoded as UTF-8 (a byte-order mark honoured), then as above. A UTF-8
// file with a "<content>" marker, which is every file the signing tool writes,
// is digested where it lies in one pass; anything else is decoded first.
QByteArray computeConfigChecksumOfFile(const QByteArray &fileBytes);

// Whether the file's text, decoded as above, holds exactly one "<content>" and
// one "</content>": only then is the text the checksum covers the content
// element an XML reader reads, and not, say, a signed copy inside a comment.
bool hasSingleContentMarkers(const QByteArray &fileBytes);
