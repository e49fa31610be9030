// The 98/ME way: commands of the modem installer library run through
// RUNDLL in a process of their own, and the results they leave under the
// Tarrow class key.
#pragma once

#include <string>

namespace marquell {

// Runs "RUNDLL.EXE <system folder>\Wemble.dll,<command>" and waits for it
// (up to 30 minutes).  MARQUELL_OK when the process started (it is not
// asked how it ended), MARQUELL_FAILED when it could not start,
// MARQUELL_INVALID_ARGUMENT for a null command.
int RunWembleCommand(const char* command);

// Result values: deleted before the command that writes them; read back
// as decimal text, kNoResult when missing or not a number.
void DeleteResult(const char* name);
int ReadResult(const char* name);

}  // namespace marquell
