// The per-window state table of the controls, their notifications to the
// parent, the driver's delivery of input, and small text helpers.
#include "control_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "../user.h"

namespace suite::controls {
namespace {

// Keeps one shared pointer per window handle, so a state that FindState handed out stays alive
// after Detach drops its entry. The table's mutex guards the map alone; the fields inside a state
// belong to StateLock, and no function here holds either lock while it sends a message.
// Notifications look up the parent at each call and go out as synchronous messages.
struct Table {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<ControlState>> states;
};

// Built on first use, so a control made while other files' statics are still being set up finds a
// ready table.
Table& States() {
  static Table table;
  return table;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::mutex& StateLock() {
  static std::mutex lock;
  return lock;
}

void Attach(HWND hwnd, std::shared_ptr<ControlState> state) {
  Table& t = States();
  std::lock_guard<std::mutex> guard(t.lock);
  t.states[hwnd] = std::move(state);
}

void Detach(HWND hwnd) {
  std::shared_ptr<ControlState> gone;  // freed outside the table's lock
  Table& t = States();
  // Declared after `gone` and so destroyed before it: the lock is free by the time a state's
  // destructor may run.
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.states.find(hwnd);
  if (it == t.states.end()) return;
  gone = std::move(it->second);
  t.states.erase(it);
}

std::shared_ptr<ControlState> FindState(HWND hwnd) {
  Table& t = States();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.states.find(hwnd);
  return it == t.states.end() ? nullptr : it->second;
}

void Changed(HWND hwnd) { user::NotifyWindowChange(hwnd, user::WindowChange::content); }

void NotifyCommand(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Returns the parent's answer, or 0 without a parent. The header is passed by address, so the
// parent can reach a larger structure that begins with it.
LRESULT NotifyParent(HWND hwnd, NMHDR& header, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  header.hwndFrom = hwnd;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  header.code = code;
  return SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
    SendMessageA(hwnd, message, wParam, lParam);
  else
    PostMessageA(hwnd, message, wParam, lParam);
}

int CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  // text[n] is the first byte left out; if it continues a character, the cut moves back.
  // "a\xC3\xA4" with size 3 starts at n = 2 and ends at 1.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so non-ASCII text sorts after ASCII.
    const auto x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string ImageText(const std::optional<ImageRef>& image) {
  if (!image) return "";
  std::string s = "<" + image->description;
  if (image->count > 1) s += " #" + std::to_string(image->index);
  return s + ">";
}

}  // namespace suite::controls
