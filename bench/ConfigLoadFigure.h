#pragma once

#include "bench/Figure.h"
#include "core/OsReleaseInfo.h"

#include <QByteArray>
#include <QString>

// Figure 1: the whole configuration load, what the first page's loading
// thread does (parse, checksum, applicability, routing), as a child process
// beside a bare QXmlStreamReader pass over the same file (bench_xmlreader,
// the floor of the reader the load is built on) for its time and beside
// "xmllint --noout" for its memory; xmllint's time is shown for the record.
// Runs inside the NetworkManager double (one Ethernet and one Wi-Fi device),
// so the profiles' TYPE conditions are answered over D-Bus as on a laptop.
namespace ConfigLoadFigure {

// Gives the NetworkManager double what a laptop has: one Ethernet and one
// Wi-Fi device, neither with link.
bool addDevices();

// A signed configuration of that shape. Every network is hidden but the last,
// so the load counts one network and routes it.
QByteArray generate(int networks, int profiles, int settings);

// The parent side: prints the detail lines and returns the figure (which
// also holds the linearity check, a configuration four times as large).
Figure measure(const QString &benchProgram, int networks, int profiles, int settings);

// A load child judges the release files of its own directory: the lsb-release
// of a current Ubuntu, which every generated profile and the fixtures accept,
// and no os-release. The parent writes them into the child's directory.
bool writeRelease(const QString &directory);
OsReleaseInfo::Files releaseBesideProgram();

// The child side, run from a copy of the bench program placed beside
// network_config.xml: one load, then "error checksum page" on standard output.
int loadChild();

} // namespace ConfigLoadFigure
