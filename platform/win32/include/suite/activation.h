// What the active activation context means for the windows being made.
#pragma once

#include <string>

namespace suite::actctx {

// The common controls version (5 or 6) a window created now on the calling
// thread gets: that of its active context, or of the program's manifest.
int CommonControlsVersion();

// The version a manifest's text asks for: 6 when it depends on the common
// controls assembly at 6 or later, else 5; 0 when it is no manifest.
int VersionOfManifest(const std::string& text);

}  // namespace suite::actctx
