// Registry names: the folded form under which key and value names compare,
// and the splitting of a key path into its names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace suite::registry {

// Upper-cases ASCII and the common Latin, Greek and Cyrillic letters of
// UTF-8 text, as the registry compares names; other bytes pass unchanged,
// so text that is not UTF-8 still folds to itself.
std::string FoldName(std::string_view name);

// Splits "A\B\C" into its names.  One trailing backslash is allowed; a
// leading one or an empty name inside the path is not (returns false).
// An empty path gives no names.
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& names);

}  // namespace suite::registry
