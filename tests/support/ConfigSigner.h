#pragma once

#include <QString>

// Helpers for fixtures: sign a configuration and scramble a preset password with
// the project's own functions, so fixtures never carry hand-computed values.

// The configuration text with its <checksum> element set to the checksum of its
// content: the text of an existing element after the content is replaced, or an
// element is inserted right after "</content>" when there is none.
QString signConfiguration(const QString &xml);

// The scrambled form of a password, as a configuration's default_password carries it.
QString scramblePassword(const QString &password);
