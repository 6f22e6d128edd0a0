#pragma once

#include <QString>

// The fixture configurations (tests/fixtures/configs) and the place where the
// program reads its configuration: network_config.xml in its application
// directory. Tests that write there run from a private copy
// (run-from-temp-copy), so the file is their own.
namespace FixtureConfigs {

// The text of tests/fixtures/configs/NAME/network_config.xml; empty when there
// is none.
QString text(const QString &name);

// The text as a test case wants it: "tamper" changes the content after
// signing, so that the checksum no longer matches; "swap-hidden" makes the
// hidden network the visible one and the visible one hidden, signed again;
// any other edit leaves the text as it is.
QString edited(QString text, const QString &edit);

// network_config.xml in the application directory.
QString besideProgram();
// Writes the text there; false when the text is empty or cannot be written.
bool writeBesideProgram(const QString &text);

} // namespace FixtureConfigs
