// The test driver: a person at the calling thread's machine, acting on
// windows that other threads own.  It finds windows, dialogs and controls,
// clicks, double-clicks and right-clicks them, types keys, moves and
// clicks the mouse, answers message boxes, and waits for the programs to
// take it all in.
//
// Input goes through the desktop model (suite/desktop.h, not injected) and
// arrives as posted messages: keys at the window with the focus, mouse
// input at the window with the capture, else at the window under the
// cursor.  So it reaches a user-interface thread in its message loop or a
// modal loop, and goes through the loop's pre-translation as a person's
// input would.  Readers take the windows' kept state and work while the
// owning thread is blocked.
//
// Actions on particular controls live beside them and build on the
// primitives here: list rows and combo boxes in suite/controls.h, tracked
// menus in suite/menus.h, the notification area in suite/tray.h, file
// dialogs in suite/file_dialogs.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace suite::driver {

// What to look for; empty fields match anything.  Class names and titles
// compare without regard to case; `title` must match the whole text.
struct Query {
  std::string className;
  std::string title;
  int id = -1;  // the control identifier
  HWND within = nullptr;  // search this window's descendants only
  bool visibleOnly = true;  // the window and its ancestors visible
};

// The machine's windows (top-level newest first, then each one's
// descendants in creation order) that match.
std::vector<HWND> FindAll(const Query& query);
HWND Find(const Query& query);
// Shorthands.
HWND FindWindowByTitle(const std::string& title);
HWND FindDialog(const std::string& caption);  // a "#32770" window
HWND FindControl(HWND parent, int id);  // any descendant, visible or not

// Reading back.
std::string TextOf(HWND hwnd);
bool IsEnabled(HWND hwnd);  // the window and its ancestors
bool IsVisible(HWND hwnd);  // the window and its ancestors
// True when the window is on the calling thread's machine.
bool OnThisMachine(HWND hwnd);

// Lets the programs run: returns once every other thread is blocked (on
// the virtual clock; briefly sleeps on the wall clock).
void Settle();
// Runs, moving time from deadline to deadline, until `condition` holds or
// `timeoutMs` of suite time have passed; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 60000);
HWND WaitForWindow(const Query& query, DWORD timeoutMs = 60000);

// Mouse actions on a window, at its centre (or `at`, in its client
// coordinates).  False when the window cannot be clicked: not on this
// machine, hidden or disabled (itself or an ancestor), or behind a modal
// box of its top-level window.
enum class Button { left, right };
bool Click(HWND hwnd);
bool DoubleClick(HWND hwnd);
bool RightClick(HWND hwnd);
bool ClickAt(HWND hwnd, POINT at, Button button = Button::left, int clicks = 1);
// A button of a dialog by identifier.
bool ClickButton(HWND dialog, int id);
// A toolbar button by command (the toolbar answers TB_COMMANDTOINDEX and
// TB_GETITEMRECT).
bool ClickToolbarButton(HWND toolbar, UINT command);
// The non-client minimise button of a top-level window.
bool ClickMinimize(HWND hwnd);

// Mouse input at the screen, as a person moves and clicks.
void MoveMouse(int x, int y);
void MouseDown(Button button = Button::left);
void MouseUp(Button button = Button::left);

// Keys, to the window with the focus (else the active window).  Each key
// goes down, is taken in by its program, and comes up.
void KeyDown(BYTE vk);
void KeyUp(BYTE vk);
void PressKey(BYTE vk);
// Ctrl/Shift/Alt held around `vk`.
void PressChord(std::initializer_list<BYTE> modifiers, BYTE vk);
// Types text of the US layout (shift as needed).
void TypeText(const std::string& text);
// Gives the focus to a control, as a person clicking into it would.
bool FocusOn(HWND hwnd);

// Message boxes: waits for the machine's open box and presses the button
// `answer` (IDOK, IDYES ...).  False on a time-out or when the box has no
// such button.
bool AnswerMessageBox(int answer, DWORD timeoutMs = 60000);

}  // namespace suite::driver
