// MessageBoxA: a dialog window with the text, an icon and one button per
// answer, run modally on the calling thread, and the machine's record of
// every box shown (suite/message_boxes.h).
#include <deque>
#include <mutex>

#include "dialogs.h"
#include "suite/machine.h"
#include "suite/message_boxes.h"

namespace suite::ui {
namespace {

struct BoxLog {
  std::mutex lock;
  std::vector<MessageBoxRecord> records;
  std::deque<int> answers;
};

BoxLog& Log() { return machine::Current()->Get<BoxLog>(); }

constexpr int kButtonWidth = 75, kButtonHeight = 23, kGap = 6;

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const auto type = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "suite.messagebox.type")));
  for (const auto& [answer, text] : MessageBoxButtons(type)) {
    if (answer == id) {
      EndDialog(hwnd, id);
      return TRUE;
    }
  }
  // Escape on a box with only OK answers OK.
  if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) EndDialog(hwnd, IDOK);
  return TRUE;
}

HWND MakeBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const auto buttons = MessageBoxButtons(type);
  const int width = std::max(300, static_cast<int>(buttons.size()) * (kButtonWidth + kGap) + 2 * kGap);
  const int height = 140;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  DWORD exStyle = WS_EX_DLGMODALFRAME;
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) exStyle |= WS_EX_TOPMOST;
  HWND box = CreateWindowExA(exStyle, WC_DIALOG, caption ? caption : "Error",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, x, y, width, height, owner, nullptr,
                             nullptr, nullptr);
  if (!box) return nullptr;
  SetPropA(box, "suite.messagebox.type", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(type)));
  SetWindowLongPtrA(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&BoxProc));
  const int left = (type & MB_ICONMASK) ? 60 : 12;
  if (type & MB_ICONMASK)
    CreateWindowExA(0, WC_STATICA, MessageBoxIconName(type).c_str(), WS_CHILD | WS_VISIBLE | SS_ICON, 12, 12, 32, 32,
                    box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(0x14)), nullptr, nullptr);
  CreateWindowExA(0, WC_STATICA, text ? text : "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, left, 12,
                  width - left - 12, 60, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MESSAGEBOX_TEXT)),
                  nullptr, nullptr);
  const int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
  int bx = (width - static_cast<int>(buttons.size()) * (kButtonWidth + kGap) + kGap) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                        (static_cast<int>(i) == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateWindowExA(0, WC_BUTTONA, buttons[i].second.c_str(), style, bx, height - kButtonHeight - 12, kButtonWidth,
                    kButtonHeight, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].first)), nullptr,
                    nullptr);
    bx += kButtonWidth + kGap;
  }
  if (!buttons.empty() && defaultIndex < static_cast<int>(buttons.size()))
    SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(buttons[static_cast<size_t>(defaultIndex)].first), 0);
  return box;
}

// The windows a box disables while it is up: its owner, or with
// MB_TASKMODAL and no owner every top-level window of the thread.
std::vector<HWND> Disable(HWND owner, UINT type, HWND box) {
  std::vector<HWND> disabled;
  if (owner) {
    if (IsWindowEnabled(owner)) disabled.push_back(owner);
  } else if (type & MB_TASKMODAL) {
    const DWORD me = GetCurrentThreadId();
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
      if (top != box && GetWindowThreadProcessId(top, nullptr) == me && IsWindowEnabled(top)) disabled.push_back(top);
  }
  for (HWND w : disabled) EnableWindow(w, FALSE);
  return disabled;
}

}  // namespace

std::vector<MessageBoxRecord> MessageBoxes() {
  BoxLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  return log.records;
}

void ClearMessageBoxes() {
  BoxLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.records.clear();
}

std::optional<MessageBoxRecord> OpenMessageBox() {
  BoxLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  for (auto it = log.records.rbegin(); it != log.records.rend(); ++it)
    if (it->answer == 0 && it->box) return *it;
  return std::nullopt;
}

void AnswerNextMessageBox(int id) {
  BoxLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.answers.push_back(id);
}

std::vector<std::pair<int, std::string>> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

std::string MessageBoxIconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return "stop";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "exclamation";
    case MB_ICONASTERISK:
      return "information";
    default:
      return "";
  }
}

}  // namespace suite::ui

using namespace suite::ui;

extern "C" {

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  HWND topOwner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND box = MakeBox(topOwner, text, caption, type);
  if (!box) return 0;
  BoxLog& log = Log();
  size_t index;
  int scripted = 0;
  {
    std::lock_guard<std::mutex> guard(log.lock);
    index = log.records.size();
    log.records.push_back({owner, box, caption ? caption : "Error", text ? text : "", type, GetCurrentThreadId(), 0});
    if (!log.answers.empty()) {
      scripted = log.answers.front();
      log.answers.pop_front();
    }
  }
  const std::vector<HWND> disabled = Disable(topOwner, type, box);
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  if (HWND first = GetNextDlgTabItem(box, nullptr, FALSE)) SetFocus(first);
  if (scripted) {
    HWND button = GetDlgItem(box, scripted);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(scripted, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  int answer = static_cast<int>(suite::user::RunDialogLoop(box));
  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  DestroyWindow(box);
  if (topOwner && IsWindow(topOwner)) SetActiveWindow(topOwner);
  if (answer <= 0) answer = MessageBoxButtons(type).back().first;  // ended by WM_QUIT
  {
    std::lock_guard<std::mutex> guard(log.lock);
    log.records[index].answer = answer;
    log.records[index].box = nullptr;
  }
  return answer;
}

BOOL WINAPI MessageBeep(UINT type) { return TRUE; }

}  // extern "C"
