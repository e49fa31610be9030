// Devices from a text file, so that a program run by a person (not a test)
// finds something in the virtual air.  World::Get loads the file named by
// SUITE_BT_DEVICES.  One device a line, fields separated by commas:
//
//   address,class,name[,services]
//   00:0A:3A:58:E2:1F,52020C,Ada's phone,opp ftp
//
// The class is the three bytes in the stack's order, in hexadecimal; the
// services, separated by blanks, are "opp" (object push), "ftp" (file
// transfer) and "hid" (a HID record naming PSMs 0x1011 and 0x1013, both
// listened on).  Blank lines and lines starting with '#' are skipped.
#pragma once

#include <string>

namespace btworld {

class World;

// Adds the file's devices to the world; returns how many, or -1 when the
// file cannot be read.  Lines that do not parse are skipped.
int LoadDeviceFile(World& world, const std::string& path);

}  // namespace btworld
