#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class ConfigContentSpan;
class ContentDigestGuess;

// How a configuration file's checksum is computed. The digest definition is
// shared by the check at load time and the tools that sign files.

// The text between the first "<content>" and the first "</content>", with every
// " & " written as " &amp; " (a file may carry either form; both give one digest).
// A missing start marker starts the content at character 8; a missing end marker,
// or one before the start, runs it to the end of the text. This is how the
// signing tools find the content of the files they write.
QString extractChecksumContent(const QString &fileText);

// keyedDigest of the UTF-8 bytes of the content: 32 lower-case hexadecimal characters.
QByteArray computeConfigChecksum(const QString &fileText);

// The same digest of a content text given as UTF-8 bytes.
QByteArray computeContentDigest(QByteArrayView content);

// Valid UTF-8 without a NUL byte: text whose characters the reader's places
// name one for one.
bool isPlainUtf8(QByteArrayView bytes);

// The checksum of the text the XML reader read as the file's content element,
// given the reader's pass over these bytes. Empty (which no checksum element
// matches) when the text cannot vouch for what was read: not exactly one
// content element, a reference to an entity or an attribute default the
// document type declares, a file decoded otherwise than as UTF-8 (a
// UTF-16 or UTF-32 byte-order mark aside), or places that are not the
// element's tags. A guess made beside the reader's pass saves digesting the
// content again when it names the same bytes.
QByteArray computeContentChecksum(const QByteArray &fileBytes, const ConfigContentSpan &span,
                                  ContentDigestGuess *guess = nullptr);

// The same for a file not read yet: one reader pass over the bytes finds the
// content element. Empty too when the bytes are not well-formed XML.
QByteArray computeConfigChecksumOfFile(const QByteArray &fileBytes);
