// The test build's file seam: fails chosen steps of the change log's file
// routines.
#pragma once

#include <string>

#include "file_ops.h"

namespace osif::testing {

// Makes the next use of `step` (after `skip` successful ones) fail, for
// paths containing `pathPart` (empty: any path).
void InjectFault(files::Step step, const std::u16string& pathPart = {}, int skip = 0);
void ClearFaults();

}  // namespace osif::testing
