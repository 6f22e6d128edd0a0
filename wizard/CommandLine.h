#pragma once

#include <QList>
#include <QByteArray>

// The process's own copy of its command line, taken before anything else can
// read it: the values of "-password" are then wiped from the memory that other
// users of the machine read as /proc/PID/cmdline.

// The arguments as given, in order.
QList<QByteArray> copyArguments(int argc, char **argv);

// Rewrites argv in place without the value of any "-password": each one
// becomes an empty argument. Where the arguments lie one after the other (as
// the kernel lays them out) the later ones move up over the value, so neither
// the text nor its length stays where it was; the freed tail is zeroed.
void blankPasswordArguments(int argc, char **argv);

// Keeps the process's memory, which holds the password, out of core files and
// of other processes of the same user.
void protectProcessMemory();
