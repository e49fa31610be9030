// The headless renderer (suite/renderer.h).
#include "suite/renderer.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "suite/controls.h"
#include "suite/driver.h"
#include "suite/menus.h"
#include "suite/message_boxes.h"
#include "suite/tray.h"
#include "windows.h"

namespace suite::render {
namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, Describer> describers;  // lower-case class names
  std::vector<std::pair<std::string, Section>> sections;
};

Registry& All() {
  static Registry registry;
  return registry;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ClassOf(HWND hwnd) {
  char name[128];
  return GetClassNameA(hwnd, name, sizeof name) > 0 ? std::string(name) : std::string();
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

Describer DescriberOf(const std::string& className) {
  Registry& r = All();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.describers.find(Lower(className));
  return it == r.describers.end() ? nullptr : it->second;
}

std::string Flags(HWND hwnd) {
  std::string flags;
  if (!IsWindowEnabled(hwnd)) flags += " (disabled)";
  if (IsIconic(hwnd)) flags += " (minimised)";
  if (GetFocus() == hwnd) flags += " (focus)";
  return flags;
}

void Child(HWND hwnd, int depth, std::string& out);

void Children(HWND parent, int depth, std::string& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) Child(c, depth, out);
}

void Lines(const std::vector<std::string>& lines, HWND hwnd, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (size_t i = 0; i < lines.size(); ++i) out += indent + lines[i] + (i == 0 ? Flags(hwnd) : "") + "\n";
}

void Child(HWND hwnd, int depth, std::string& out) {
  const std::string cls = ClassOf(hwnd);
  std::vector<std::string> lines;
  if (Describer d = DescriberOf(cls)) lines = d(hwnd);
  if (lines.empty()) lines = controls::Describe(hwnd);
  const bool container = GetWindow(hwnd, GW_CHILD) != nullptr;
  if (lines.empty()) {
    // A window of a program's own class: its class, and its text when it
    // has one.
    const std::string text = driver::TextOf(hwnd);
    if (!text.empty() || !container) lines.push_back(cls + (text.empty() ? "" : " " + Quoted(text)));
  }
  Lines(lines, hwnd, depth, out);
  Children(hwnd, lines.empty() ? depth : depth + 1, out);
}

void MessageBoxWindow(HWND hwnd, const ui::MessageBoxRecord& box, std::string& out) {
  std::string icon = ui::MessageBoxIconName(box.type);
  out += "Message box " + Quoted(box.caption) + (icon.empty() ? "" : " [" + icon + "]") +
         ((box.type & MB_TOPMOST) ? " (topmost)" : "") + "\n";
  out += "  " + box.text + "\n";
  std::string buttons;
  for (const auto& [id, text] : ui::MessageBoxButtons(box.type)) buttons += (buttons.empty() ? "" : " ") + ("[ " + text + " ]");
  out += "  " + buttons + "\n";
  (void)hwnd;
}

void TopLevel(HWND hwnd, std::string& out) {
  if (auto box = ui::OpenMessageBox(); box && box->box == hwnd) {
    MessageBoxWindow(hwnd, *box, out);
    return;
  }
  for (const ui::MessageBoxRecord& box : ui::MessageBoxes()) {
    if (box.box == hwnd && box.answer == 0) {
      MessageBoxWindow(hwnd, box, out);
      return;
    }
  }
  std::string line = "Window " + Quoted(driver::TextOf(hwnd)) + " [" + ClassOf(hwnd) + "]";
  RECT r;
  GetWindowRect(hwnd, &r);
  char placement[64];
  std::snprintf(placement, sizeof placement, " %ldx%ld at %ld,%ld", static_cast<long>(r.right - r.left),
                static_cast<long>(r.bottom - r.top), static_cast<long>(r.left), static_cast<long>(r.top));
  line += placement;
  const LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
  BYTE alpha = 255;
  DWORD lwa = 0;
  if ((ex & WS_EX_LAYERED) && GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &lwa) && (lwa & LWA_ALPHA)) {
    line += " (translucent " + std::to_string(alpha) + ")";
  }
  if (ex & WS_EX_TOPMOST) line += " (topmost)";
  out += line + Flags(hwnd) + "\n";
  Children(hwnd, 1, out);
}

std::vector<std::string> TraySection() {
  std::vector<std::string> lines;
  for (const tray::Icon& icon : tray::Icons()) {
    if (icon.hidden()) continue;
    std::string picture;
    if (auto image = controls::ImageOfHandle(icon.icon)) picture = "<" + image->description + "> ";
    lines.push_back(picture + Quoted(icon.tip));
    if (icon.balloon)
      lines.push_back("  balloon " + Quoted(icon.balloon->title) + ": " + icon.balloon->text);
  }
  return lines;
}

std::vector<std::string> MenuSection() {
  auto tracked = menus::Current();
  if (!tracked) return {};
  return menus::Describe(tracked->items);
}

}  // namespace

void RegisterDescriber(const char* className, Describer describer) {
  Registry& r = All();
  std::lock_guard<std::mutex> guard(r.lock);
  r.describers[Lower(className)] = describer;
}

void RegisterSection(const char* heading, Section section) {
  Registry& r = All();
  std::lock_guard<std::mutex> guard(r.lock);
  r.sections.emplace_back(heading, section);
}

std::string Window(HWND hwnd) {
  std::string out;
  if (!IsWindow(hwnd)) return out;
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)
    Child(hwnd, 0, out);
  else
    TopLevel(hwnd, out);
  return out;
}

std::string Desktop() {
  std::vector<HWND> tops;
  for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
    if (IsWindowVisible(top) && driver::OnThisMachine(top)) tops.push_back(top);
  std::string out;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) TopLevel(*it, out);
  std::vector<std::pair<std::string, Section>> sections = {{"Notification area", TraySection},
                                                           {"Menu", MenuSection}};
  {
    Registry& r = All();
    std::lock_guard<std::mutex> guard(r.lock);
    sections.insert(sections.end(), r.sections.begin(), r.sections.end());
  }
  for (const auto& [heading, section] : sections) {
    const std::vector<std::string> lines = section();
    if (lines.empty()) continue;
    out += heading + ":\n";
    for (const std::string& l : lines) out += "  " + l + "\n";
  }
  return out;
}

}  // namespace suite::render
