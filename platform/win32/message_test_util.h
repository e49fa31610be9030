// Helpers shared by the message, window and timer tests: threads from
// lambdas, a window class whose procedure a test supplies, and a message
// loop to run on a thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace message_test {

// Starts a thread of the layer running `body` (kept alive by the caller).
inline HANDLE Spawn(std::function<DWORD()>& body, DWORD* id = nullptr) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<std::function<DWORD()>*>(p))(); }, &body, 0, id);
}

// Window procedure that forwards to a std::function kept in the window's
// user data, falling back to DefWindowProcA.
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CALLBACK Forward(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (handler && *handler) return (*handler)(hwnd, message, wParam, lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline ATOM RegisterTestClass(const char* name, int extraBytes = 0) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Forward;
  wc.cbWndExtra = extraBytes;
  wc.lpszClassName = name;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  return RegisterClassA(&wc);
}

// A window of class "TestWindow" (registered on first use) whose messages
// go to `handler` (which may be empty).
inline HWND MakeWindow(Handler* handler, const char* title = "", HWND parent = nullptr, int id = 0,
                       DWORD style = 0) {
  static const ATOM atom = RegisterTestClass("TestWindow");
  (void)atom;
  return CreateWindowExA(0, "TestWindow", title, style | (parent ? WS_CHILD : 0), 0, 0, 100, 100, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, handler);
}

// Runs GetMessage / TranslateMessage / DispatchMessage until WM_QUIT.
inline int Pump() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace message_test
