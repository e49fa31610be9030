// The open-file and save-file dialogs of a machine as a person sees them,
// and the test driver's answers.  A dialog waits until a test answers it;
// an answer given while no dialog is open waits for the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windows.h"

namespace suite::file_dialogs {

struct Request {
  HWND owner = nullptr;
  bool save = false;
  std::string title;
  std::string initialFile;
  std::string initialDir;
  std::string defaultExt;
  std::vector<std::pair<std::string, std::string>> filters;  // (shown text, pattern)
  DWORD filterIndex = 0;
  DWORD flags = 0;  // OFN_
  uint64_t openedAt = 0;
  // How it ended: the path chosen, or nothing when cancelled (or open).
  std::optional<std::string> chosen;
  bool ended = false;
};

std::optional<Request> Current();
std::vector<Request> History();

// Answers with a path.  While a dialog is open, false (and it stays open)
// when the dialog asks for an existing file or folder and the path has
// none.  Otherwise the answer waits for the next dialog, which then
// refuses it the same way and stays open for another answer.
bool Answer(const std::string& path);
void Cancel();

// The dialog as a person sees it, as text lines.
std::vector<std::string> Describe(const Request& request);

}  // namespace suite::file_dialogs
