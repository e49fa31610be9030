// GetOpenFileNameA and GetSaveFileNameA: the dialog's request is kept for a
// test to read, and the thread waits until the test answers with a path or
// cancels (suite/file_dialogs.h).  The path goes back as the dialog would
// write it: the full path, the offsets of its name and extension, the
// title.
#include <sys/stat.h>

#include <cstring>

#include "../user.h"
#include "commdlg.h"
#include "prompt.h"
#include "suite/file_dialogs.h"
#include "suite/machine.h"
#include "suite/renderer.h"

namespace suite::file_dialogs {
namespace {

// The question is a Request and the answer a path; an answer without a value means the dialog was
// cancelled.
struct DialogPrompt : controls::Prompt<Request, std::string> {};

DialogPrompt& Prompts() { return machine::Current()->Get<DialogPrompt>(); }

// Kept per thread, so a dialog on one thread does not disturb the error another is about to read.
// Run clears it first: FALSE with 0 here means cancelled, and any other value names the failure.
thread_local DWORD lastError = 0;

// Pairs of NUL-ended texts, ended by an empty one.
std::vector<std::pair<std::string, std::string>> Filters(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  // "Text\0*.txt\0\0" gives one pair, Text and *.txt; the next character is then the closing NUL
  // and the loop ends.
  while (*filter) {
    std::string shown = filter;
    filter += shown.size() + 1;
    std::string pattern = filter;
    // An empty pattern means the list ended after a text without a partner. The pointer is then on
    // the final NUL and must not move past it; the text is still kept, with an empty pattern.
    const bool last = pattern.empty();
    filter += pattern.size() + (last ? 0 : 1);
    out.emplace_back(std::move(shown), std::move(pattern));
    if (last) break;
  }
  return out;
}

bool Exists(const std::string& path, bool folderOnly) {
  struct stat st {};
  if (folderOnly) {
    // Only the folder part is looked up: for "dir/a.txt" that is "dir", and the file itself may be
    // missing. A bare name has no folder to check and passes.
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return true;
    return stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return stat(path.c_str(), &st) == 0;
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  lastError = 0;
  // Structures that end before pvReserved are accepted as well, so no field from there on may be
  // read in this function.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved)) {
    lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  Request request;
  request.owner = ofn->hwndOwner;
  request.save = save;
  if (ofn->lpstrTitle) request.title = ofn->lpstrTitle;
  // lpstrFile is both input and output: it holds the suggested name now and receives the path
  // later. The length is bounded by nMaxFile in case no NUL is found.
  request.initialFile = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  if (ofn->lpstrInitialDir) request.initialDir = ofn->lpstrInitialDir;
  if (ofn->lpstrDefExt) request.defaultExt = ofn->lpstrDefExt;
  request.filters = Filters(ofn->lpstrFilter);
  request.filterIndex = ofn->nFilterIndex;
  request.flags = ofn->Flags;
  request.openedAt = clock::Now();
  const DWORD flags = ofn->Flags;
  // Copied because `request` is moved into Ask below, while the extension is needed after the
  // answer.
  const std::string defaultExt = request.defaultExt;
  HWND owner = ofn->hwndOwner;
  if (owner) EnableWindow(owner, FALSE);  // the dialog is modal to its owner
  // Decides whether an answer is taken. An empty path is refused whatever the flags;
  // OFN_FILEMUSTEXIST is tested first because it is the stricter of the two.
  auto accept = [flags](const std::string& path) {
    if (path.empty()) return false;
    if (flags & OFN_FILEMUSTEXIST) return Exists(path, false);
    if (flags & OFN_PATHMUSTEXIST) return Exists(path, true);
    return true;
  };
  auto answer = Prompts().Ask(
      std::move(request), accept, false, [owner] { user::NotifyWindowChange(owner, user::WindowChange::prompt); },
      [](Request& r, const std::optional<std::string>& a) {
        // Fills in the kept request with the outcome; `chosen` stays empty after a cancel.
        r.chosen = a;
        r.ended = true;
      });
  // Comes before the result is examined, so the owner is enabled again after a cancel or an error
  // too.
  if (owner) EnableWindow(owner, TRUE);
  user::NotifyWindowChange(owner, user::WindowChange::prompt);
  if (!answer) return FALSE;
  std::string path = *answer;
  const size_t slash = path.find_last_of("/\\");
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: in "a.b/c" the dot is at 1 and the name starts at 4.
  if (dot != std::string::npos && dot < nameAt) dot = std::string::npos;
  // A name typed without an extension gets the default one.
  if (dot == std::string::npos && !defaultExt.empty()) {
    // The old length is where the new dot lands. "a/b" with the default "txt" becomes "a/b.txt"
    // with dot 3, so the name offset is 2 and the extension offset 4.
    dot = path.size();
    path += "." + defaultExt;
  }
  // The one extra byte is for the closing NUL. A path that does not fit is not cut short; the call
  // fails instead.
  if (path.size() + 1 > ofn->nMaxFile) {
    // The first two bytes tell how big the buffer must be.
    if (ofn->nMaxFile >= 2) {
      const auto needed = static_cast<WORD>(path.size() + 1);
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  ofn->nFileOffset = static_cast<WORD>(nameAt);
  // Without an extension the offset points at the closing NUL.
  ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? path.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const std::string title = path.substr(nameAt);
    // Unlike the path, a title that is too long is cut to fit, and the call still succeeds.
    const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  return TRUE;
}

}  // namespace

std::optional<Request> Current() { return Prompts().Current(); }
std::vector<Request> History() { return Prompts().History(); }
bool Answer(const std::string& path) { return Prompts().Give(path); }
// A cancel takes the same way as an answer, only without a value.
void Cancel() { Prompts().Give(std::nullopt); }

std::vector<std::string> Describe(const Request& request) {
  std::vector<std::string> lines{
      (request.title.empty() ? std::string(request.save ? "Save As" : "Open") : request.title) + " (file dialog)"};
  lines.push_back("  File name: [" + request.initialFile + "]");
  std::string types = "  Files of type:";
  for (size_t i = 0; i < request.filters.size(); ++i)
    types += std::string(i + 1 == request.filterIndex ? " >" : " ") + request.filters[i].first;
  lines.push_back(types);
  if (request.chosen) lines.push_back("  chosen: " + *request.chosen);
  return lines;
}

namespace {

// The renderer shows the open dialog after the windows.
const bool shown = [] {
  // Registered while the program's static objects are set up; the constant exists so that this
  // lambda runs. The section asks for the open dialog each time and is empty when there is none.
  render::RegisterSection("File dialog", [] {
    const auto open = Current();
    return open ? Describe(*open) : std::vector<std::string>{};
  });
  return true;
}();

}  // namespace

}  // namespace suite::file_dialogs

extern "C" {

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return suite::file_dialogs::Run(ofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return suite::file_dialogs::Run(ofn, true); }
// Must be called on the thread that ran the dialog, since the value is kept per thread.
DWORD WINAPI CommDlgExtendedError(void) { return suite::file_dialogs::lastError; }

}  // extern "C"
