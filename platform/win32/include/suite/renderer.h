// The headless renderer: what a person at the calling thread's machine
// sees, as text.  Each visible top-level window gets a title line and one
// or more lines per visible control under it (indented by depth); message
// boxes show their caption, icon, text and buttons; the notification area
// follows.  Tests print it when they fail; the demo prints it.
//
// Controls describe themselves: the standard and common controls through
// suite::controls::Describe, the class library's own windows (toolbars,
// status bars) through describers registered here by class name.
// Desktop-wide parts (the notification area, a tracked menu) are sections.
#pragma once

#include <string>
#include <vector>

#include "windef.h"

namespace suite::render {

// Lines for a window of class `className`; none to fall back on the
// generic line.
using Describer = std::vector<std::string> (*)(HWND hwnd);
void RegisterDescriber(const char* className, Describer describer);

// Lines for a part of the desktop, shown after the windows under its
// heading when it has any.
using Section = std::vector<std::string> (*)();
void RegisterSection(const char* heading, Section section);

// One window (and its visible descendants).
std::string Window(HWND hwnd);
// The whole machine: every visible top-level window, oldest first (the
// one on top last), then the sections.
std::string Desktop();

}  // namespace suite::render
