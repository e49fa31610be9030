// The file seam of the shipped library: no step ever fails on purpose.
#include "file_ops.h"

namespace osif::files {

bool Faulted(Step, const std::u16string&) { return false; }

}  // namespace osif::files
