// What the controls' files share: the state each control keeps per
// window, the lock that guards it, notifications to the parent, and the
// test driver's way of delivering input.
//
// A control's procedure takes the state lock only around its own state:
// never while it sends a message, calls back into a program or tells the
// observers, so a program's handler may call the control again.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commctrl.h"
#include "suite/controls.h"
#include "suite/window_observer.h"

namespace suite::controls {

struct ControlState {
  virtual ~ControlState() = default;
};

std::mutex& StateLock();

// Kept from WM_NCCREATE to WM_NCDESTROY.
void Attach(HWND hwnd, std::shared_ptr<ControlState> state);
void Detach(HWND hwnd);
std::shared_ptr<ControlState> FindState(HWND hwnd);
template <typename S>
std::shared_ptr<S> StateOf(HWND hwnd) {
  return std::dynamic_pointer_cast<S>(FindState(hwnd));
}

// Tells the observers that what a person sees of the control changed.
void Changed(HWND hwnd);

// WM_COMMAND with `code` from the control to its parent.
void NotifyCommand(HWND hwnd, UINT code);
// WM_NOTIFY to the parent; fills the header's sender fields.
LRESULT NotifyParent(HWND hwnd, NMHDR& header, UINT code);

// Runs `message` on the control's thread: sent from that thread itself,
// posted from any other, as input arrives.
void Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Private messages the driver uses (our own classes only).
constexpr UINT kDriverChooseItem = WM_USER + 0x3F00;

inline int PointX(LPARAM lParam) { return static_cast<SHORT>(LOWORD(lParam)); }
inline int PointY(LPARAM lParam) { return static_cast<SHORT>(HIWORD(lParam)); }

// Copies `text` into a caller's buffer of `size` bytes (cut, never inside
// a UTF-8 character); returns the bytes copied.
int CopyOut(const std::string& text, LPSTR buffer, int size);
// Compares texts without regard to ASCII case.
int CompareNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

std::optional<ImageRef> ImageAt(HIMAGELIST list, int index);
std::string ImageText(const std::optional<ImageRef>& image);

// The window procedures (one file each) and their describers.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AnimateProc(HWND, UINT, WPARAM, LPARAM);
std::vector<std::string> DescribeButton(HWND hwnd);
std::vector<std::string> DescribeStatic(HWND hwnd);
std::vector<std::string> DescribeEdit(HWND hwnd);
std::vector<std::string> DescribeComboBox(HWND hwnd);
std::vector<std::string> DescribeListView(HWND hwnd);
std::vector<std::string> DescribeProgress(HWND hwnd);
std::vector<std::string> DescribeAnimate(HWND hwnd);

}  // namespace suite::controls
