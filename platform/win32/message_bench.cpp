// Throughput of the message hot path: post, get and dispatch on one thread
// (the road of every key press), and a SendMessage to another thread's window.
#include <benchmark/benchmark.h>

#include "windows.h"

namespace {

LRESULT CALLBACK Count(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_USER) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow() {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Count;
    wc.lpszClassName = "BenchWindow";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  return CreateWindowExA(0, "BenchWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void PostGetDispatch(benchmark::State& state) {
  HWND hwnd = MakeWindow();
  MSG msg;
  for (auto _ : state) {
    PostMessageA(hwnd, WM_KEYDOWN, 'A', 0x001E0001);
    GetMessageA(&msg, nullptr, 0, 0);
    TranslateMessage(&msg);
    benchmark::DoNotOptimize(DispatchMessageA(&msg));
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // the WM_CHAR
  }
  DestroyWindow(hwnd);
}
BENCHMARK(PostGetDispatch);

void SendToAnotherThread(benchmark::State& state) {
  struct Ui {
    HWND hwnd = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  } ui;
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* u = static_cast<Ui*>(p);
        u->hwnd = MakeWindow();
        SetEvent(u->ready);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        return 0;
      },
      &ui, 0, &id);
  WaitForSingleObject(ui.ready, INFINITE);
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(ui.hwnd, WM_USER, 1, 0));
  PostThreadMessageA(id, WM_QUIT, 0, 0);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(ui.ready);
}
BENCHMARK(SendToAnotherThread);

}  // namespace
