// Runs a shell command for a test (tshark on a capture, say) and returns
// what it printed on standard output.  The calling thread counts as blocked
// while the command runs, so virtual time may move meanwhile.
#pragma once

#include <string>

namespace suite::test {

std::string RunCommand(const std::string& command);

}  // namespace suite::test
