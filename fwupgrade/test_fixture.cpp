// Quorn's test fixture.
#include "test_fixture.h"

#include "suite/driver.h"
#include "suite/message_boxes.h"
#include "suite/renderer.h"
#include "winreg.h"

namespace quorntest {
namespace {

constexpr const char* kKey = "Software\\Tessary\\Fennic";

HKEY OpenKey() {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

}  // namespace

Program::~Program() {
  if (thread_ && !Ended()) {
    if (HWND dialog = Dialog()) suite::driver::ClickButton(dialog, IDCANCEL);
    Ended(60000);
  }
  if (thread_) CloseHandle(thread_);
  delete app_;
}

bool Program::Start() {
  app_ = new CQuornApp;
  thread_ = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD { return static_cast<DWORD>(AfxWinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW)); },
      nullptr, 0, nullptr);
  const bool up = suite::driver::WaitUntil(
      [&] { return Dialog() != nullptr || suite::ui::OpenMessageBox().has_value() || Ended(); }, 60000);
  suite::driver::Settle();
  return up && !Ended();
}

bool Program::Ended(DWORD waitMs) { return thread_ && WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0; }

HWND Program::Dialog() const { return suite::driver::FindDialog(kCaption); }

HWND Program::Control(int id) const {
  HWND dialog = Dialog();
  return dialog ? suite::driver::FindControl(dialog, id) : nullptr;
}

std::string Program::Text(int id) const { return suite::driver::TextOf(Control(id)); }

bool Program::Enabled(int id) const { return suite::driver::IsEnabled(Control(id)); }

bool Program::ReadOnly(int id) const {
  const auto edit = suite::controls::EditOf(Control(id));
  return edit && edit->readOnly;
}

suite::controls::ProgressState Program::Progress() const {
  return suite::controls::ProgressOf(Control(IDC_PROGRESS)).value_or(suite::controls::ProgressState{});
}

bool Program::Click(int id) {
  const bool clicked = suite::driver::ClickButton(Dialog(), id);
  suite::driver::Settle();
  return clicked;
}

void Program::TypeFileName(const std::string& path) {
  HWND edit = Control(IDC_FILENAME);
  suite::driver::FocusOn(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  // Typing over the selection replaces it; a backspace clears it.
  suite::controls::TypeInto(edit, path.empty() ? std::string("\b") : path);
  suite::driver::Settle();
}

std::string AnswerMessageBox() {
  if (!suite::driver::WaitUntil([] { return suite::ui::OpenMessageBox().has_value(); }, 60000)) return "";
  const std::string text = suite::ui::OpenMessageBox()->text;
  EXPECT_TRUE(suite::driver::AnswerMessageBox(IDOK));
  suite::driver::Settle();
  return text;
}

std::string DfuFile(const std::string& name, size_t imageBytes, uint16_t device) {
  return fennic::test::WriteScratchFile(name,
                                        fennic::test::WithSuffix(fennic::test::RawImage(imageBytes), {.device = device}));
}

void StoreFileName(const std::string& path) {
  HKEY key = OpenKey();
  RegSetValueExA(key, "FileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
}

std::string StoredFileName() {
  HKEY key = OpenKey();
  char text[1024] = "";
  DWORD size = sizeof(text) - 1;
  RegQueryValueExA(key, "FileName", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return text;
}

void StoreDontShowAgain(DWORD value) {
  HKEY key = OpenKey();
  RegSetValueExA(key, "DontShowAgain", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

DWORD StoredDontShowAgain() {
  HKEY key = OpenKey();
  DWORD value = 0;
  DWORD size = sizeof(value);
  RegQueryValueExA(key, "DontShowAgain", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

std::string Screen() { return "What a person sees:\n" + suite::render::Desktop(); }

}  // namespace quorntest
