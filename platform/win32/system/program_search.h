// Where CreateProcessA and WinExec find a program named without a folder:
// as Windows looks, in the running program's folder, the system folder and
// the Windows folder, before PATH.
#pragma once

#include <string>

namespace suite::kernel {

// The program file for `name` ("RUNDLL.EXE" finds rundll, RUNDLL or
// rundll.exe, in any case), or "" when none of those folders has it.
std::string FindProgram(const std::string& name);

}  // namespace suite::kernel
