// The controls' scenario: a device list, its context menu, sorting by a
// column click and the notification-area icon with its balloon and menu,
// driven as a person would while the program's thread runs its loop, and
// shown as the headless renderer shows them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "commctrl.h"
#include "scenario.h"
#include "shellapi.h"
#include "suite/controls.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/renderer.h"
#include "suite/tray.h"
#include "windows.h"

namespace {

constexpr UINT kTrayNotify = 2029;
constexpr UINT kTrayId = 5000;
constexpr UINT kConnect = 32778, kInquire = 32773;

struct Program {
  HWND frame = nullptr;
  HWND list = nullptr;
  HANDLE ready = nullptr;
  bool ascending = true;
  std::string lastCommand;
};

Program program;

int CALLBACK ByName(LPARAM a, LPARAM b, LPARAM ascending) {
  const int c = strcasecmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
  return ascending ? c : -c;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == LVN_COLUMNCLICK) {
        program.ascending = !program.ascending;
        ListView_SortItems(program.list, ByName, program.ascending);
      }
      return 0;
    }
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      AppendMenuA(menu, MF_STRING, kConnect, "Connect");
      AppendMenuA(menu, MF_STRING, kInquire, "Inquire Bluetooth Devices");
      AppendMenuA(menu, MF_STRING | MF_GRAYED, 32774, "Others");
      TrackPopupMenu(menu, TPM_RIGHTBUTTON, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)), 0,
                     hwnd, nullptr);
      DestroyMenu(menu);
      return 0;
    }
    case WM_COMMAND:
      program.lastCommand = LOWORD(wParam) == kConnect ? "Connect" : std::to_string(LOWORD(wParam));
      return 0;
    case WM_SYSCOMMAND:
      // Minimising hides: the program lives in the notification area.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(hwnd, SW_MINIMIZE);
        ShowWindow(hwnd, SW_HIDE);
        return 0;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case kTrayNotify:
      if (lParam == WM_LBUTTONDBLCLK) {
        ShowWindow(hwnd, SW_SHOW);
        ShowWindow(hwnd, SW_RESTORE);
      }
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

DWORD WINAPI UiThread(LPVOID) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = "DemoFrame";
  RegisterClassA(&wc);
  program.frame = CreateWindowExA(0, "DemoFrame", "Corvale Management", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 600,
                                  400, nullptr, nullptr, nullptr, nullptr);
  program.list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 600,
                                 400, program.frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  const char* const headings[] = {"Device Name", "Bluetooth Address", "Type"};
  const int widths[] = {200, 150, 150};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>(headings[i]);
    column.cx = widths[i];
    SendMessageA(program.list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  static const char* const rows[][2] = {{"phone", "00:0A:3A:00:00:02"}, {"Laptop", "00:0A:3A:00:00:01"}};
  for (const auto& row : rows) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(program.list);
    item.pszText = const_cast<char*>(row[0]);
    item.lParam = reinterpret_cast<LPARAM>(row[0]);
    const auto at =
        static_cast<WPARAM>(SendMessageA(program.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int sub = 1; sub <= 2; ++sub) {
      LVITEMA text{};
      text.iSubItem = sub;
      text.pszText = const_cast<char*>(sub == 1 ? row[1] : "In range");
      SendMessageA(program.list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&text));
    }
  }
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof tray;
  tray.hWnd = program.frame;
  tray.uID = kTrayId;
  tray.uFlags = NIF_MESSAGE | NIF_TIP;
  tray.uCallbackMessage = kTrayNotify;
  std::strcpy(tray.szTip, "Corvale Management");
  Shell_NotifyIconA(NIM_ADD, &tray);
  SetEvent(program.ready);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Shell_NotifyIconA(NIM_DELETE, &tray);
  DestroyWindow(program.frame);
  return 0;
}

// Lets the program's thread work until `done` holds (a few seconds at most).
bool Await(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

void Show(suite::demo::Output& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out.Say(line);
}

}  // namespace

SUITE_DEMO_SCENARIO("controls-and-tray", "A device list, its context menu, a sort by column click and the tray icon") {
  program.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD uiThread = 0;
  HANDLE thread = CreateThread(nullptr, 0, UiThread, nullptr, 0, &uiThread);
  if (WaitForSingleObject(program.ready, 5000) != WAIT_OBJECT_0) return false;

  out.Step("The program lists two devices:");
  Show(out, suite::controls::Describe(program.list));

  out.Step("A person clicks the \"Device Name\" header twice: the rows sort descending, then ascending.");
  suite::controls::ClickListColumn(program.list, 0);
  Await([] { return !program.ascending; });
  Show(out, suite::controls::Describe(program.list));
  suite::controls::ClickListColumn(program.list, 0);
  Await([] { return program.ascending; });
  Show(out, suite::controls::Describe(program.list));

  out.Step("A right click on \"phone\" selects it and opens the context menu; the program waits in it:");
  suite::controls::ClickListRow(program.list, 1, suite::controls::Click::right);
  if (!Await([] { return suite::menus::Current().has_value(); })) return false;
  Show(out, suite::menus::Describe(suite::menus::Current()->items));
  out.Say("The person chooses \"Connect\".");
  suite::menus::Choose(kConnect);
  Await([] { return !program.lastCommand.empty(); });
  out.Sayf("The program received the command: %s", program.lastCommand.c_str());
  Show(out, suite::controls::Describe(program.list));

  out.Step("The notification area holds the program's icon; a balloon appears on it:");
  NOTIFYICONDATAA balloon{};
  balloon.cbSize = sizeof balloon;
  balloon.hWnd = program.frame;
  balloon.uID = kTrayId;
  balloon.uFlags = NIF_INFO;
  std::strcpy(balloon.szInfoTitle, "Corvale Information");
  std::strcpy(balloon.szInfo, "To switch control back, please right click this tray icon\n and select \"HID switch\"");
  balloon.dwInfoFlags = NIIF_INFO;
  Shell_NotifyIconA(NIM_MODIFY, &balloon);
  Show(out, suite::tray::Describe());

  out.Step(
      "The person minimises the window, which goes to the notification area; a double click on the icon brings it "
      "back:");
  suite::driver::ClickMinimize(program.frame);
  const bool hidden = Await([] { return !IsWindowVisible(program.frame); });
  out.Say(hidden ? "the window is hidden" : "the window stayed on the screen");
  suite::tray::ClickIcon(program.frame, kTrayId, suite::tray::Click::double_);
  const bool shown = hidden && Await([] { return IsWindowVisible(program.frame) && !IsIconic(program.frame); });
  out.Say(shown ? "the window \"Corvale Management\" is visible again" : "the window stayed hidden");
  out.Step("What a person sees now:");
  const std::string desktop = suite::render::Desktop();
  for (size_t start = 0; start < desktop.size();) {
    const size_t end = std::min(desktop.find('\n', start), desktop.size());
    out.Say(desktop.substr(start, end - start));
    start = end + 1;
  }

  PostThreadMessageA(uiThread, WM_QUIT, 0, 0);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(program.ready);
  return shown && program.lastCommand == "Connect";
}
