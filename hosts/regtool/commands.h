// The three commands of suite-reg over the registry functions.  Each
// returns the exit code and writes what it shows to `out`, what went
// wrong to `err`.
#pragma once

#include <ostream>

#include "options.h"

namespace regtool {

int RunQuery(const Options& options, std::ostream& out, std::ostream& err);
int RunAdd(const Options& options, std::ostream& err);
int RunDelete(const Options& options, std::ostream& err);

}  // namespace regtool
