// The resource-script parser: turns a module's script into its string
// table, dialog templates, menus, toolbars, images, clips and raw data.
//
// The language is a small relative of the Windows resource compiler's:
//
//   STRINGTABLE BEGIN 61448 "Ready" END
//   ICON 128 "the program's icon" [FILE "x.ico"] [SIZE 32 32]
//   BITMAP 132 "device types" [FILE "x.bmp"] SIZE 16 16 COUNT 8
//   AVI 135 "searching" FRAMES 15
//   HTML 103 FILE "panel.htm"            RCDATA "name" TEXT "bytes"
//   MANIFEST 1 FILE "app.manifest"
//   MENU 130 BEGIN POPUP "&File" BEGIN MENUITEM "E&xit", 57665 END END
//   TOOLBAR 149 24, 24 BEGIN BUTTON 32771 SEPARATOR END
//   DIALOG 100 0, 0, 235, 55 STYLE .. EXSTYLE .. CAPTION ".." FONT 8, "MS Shell Dlg"
//   BEGIN CONTROL "OK", 1, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 178, 7, 50, 14 ... END
//
// Names (identifiers and style flags) are looked up in `symbols`; the
// compiler hands over its scripts with every name already replaced.
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

#include "suite/resources.h"
#include "commctrl.h"
#include "winresource.h"
#include "winuser.h"
#include "winuser_styles.h"

namespace suite::res {
namespace {

enum class Tok { end, word, number, string, comma, bar };

struct Token {
  Tok kind = Tok::end;
  std::string text;
  long value = 0;
  int line = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (c == ',') {
      ++pos_;
      t.kind = Tok::comma;
    } else if (c == '|') {
      ++pos_;
      t.kind = Tok::bar;
    } else if (c == '"') {
      t.kind = Tok::string;
      t.text = ReadString();
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      t.kind = Tok::number;
      const size_t start = pos_;
      if (c == '-') ++pos_;
      while (pos_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      std::string digits(s_.substr(start, pos_ - start));
      if (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u')) digits.pop_back();
      size_t used = 0;
      try {
        t.value = static_cast<long>(std::stoll(digits, &used, 0));
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != digits.size()) Fail(line_, "bad number \"" + digits + "\"");
      t.text = digits;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Tok::word;
      const size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      t.text = std::string(s_.substr(start, pos_ - start));
    } else {
      Fail(line_, std::string("unexpected character '") + c + "'");
    }
    return t;
  }

  [[noreturn]] static void Fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }

 private:
  void SkipSpace() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (s_.substr(pos_, 2) == "//" || (pos_ < s_.size() && s_[pos_] == '#')) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.substr(pos_, 2) == "/*") {
        const size_t close = s_.find("*/", pos_ + 2);
        for (size_t i = pos_; i < std::min(close, s_.size()); ++i)
          if (s_[i] == '\n') ++line_;
        pos_ = close == std::string_view::npos ? s_.size() : close + 2;
      } else {
        return;
      }
    }
  }

  // "..." with "" for a quote and the escapes \n \t \\ \".
  std::string ReadString() {
    const int startLine = line_;
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size()) Fail(startLine, "unterminated string");
      const char c = s_[pos_++];
      if (c == '"') {
        if (pos_ < s_.size() && s_[pos_] == '"') {
          out += '"';
          ++pos_;
          continue;
        }
        return out;
      }
      if (c == '\n') ++line_;
      if (c == '\\' && pos_ < s_.size()) {
        const char e = s_[pos_++];
        if (e >= '0' && e <= '7') {  // up to three octal digits
          int v = e - '0';
          for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i) v = v * 8 + (s_[pos_++] - '0');
          out += static_cast<char>(v);
          continue;
        }
        if (e == 'x') {  // two hex digits
          int v = 0;
          for (int i = 0; i < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])); ++i)
            v = v * 16 + std::stoi(std::string(1, s_[pos_++]), nullptr, 16);
          out += static_cast<char>(v);
          continue;
        }
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'a': out += '\a'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          default: out += '\\'; out += e; break;
        }
        continue;
      }
      out += c;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Default styles of the dialog statements, as the Windows compiler gives
// them.
struct ControlForm {
  const char* keyword;
  const char* className;
  DWORD style;
  bool hasText;
};

const ControlForm kControlForms[] = {
    {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", "Button", BS_RADIOBUTTON, true},
    {"AUTORADIOBUTTON", "Button", BS_AUTORADIOBUTTON, true},
    {"GROUPBOX", "Button", BS_GROUPBOX, true},
    {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
    {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
    {"ICON", "Static", SS_ICON, true},
    {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"COMBOBOX", "ComboBox", CBS_SIMPLE | WS_TABSTOP, false},
    {"LISTBOX", "ListBox", LBS_NOTIFY | WS_BORDER, false},
};

// The window-style names a script may use without defining them.
#define SUITE_RC_NAME(n) {#n, static_cast<long>(n)}
const Symbol kWindowsNames[] = {
    SUITE_RC_NAME(WS_OVERLAPPED), SUITE_RC_NAME(WS_POPUP), SUITE_RC_NAME(WS_CHILD), SUITE_RC_NAME(WS_MINIMIZE),
    SUITE_RC_NAME(WS_VISIBLE), SUITE_RC_NAME(WS_DISABLED), SUITE_RC_NAME(WS_CLIPSIBLINGS),
    SUITE_RC_NAME(WS_CLIPCHILDREN), SUITE_RC_NAME(WS_MAXIMIZE), SUITE_RC_NAME(WS_CAPTION), SUITE_RC_NAME(WS_BORDER),
    SUITE_RC_NAME(WS_DLGFRAME), SUITE_RC_NAME(WS_VSCROLL), SUITE_RC_NAME(WS_HSCROLL), SUITE_RC_NAME(WS_SYSMENU),
    SUITE_RC_NAME(WS_THICKFRAME), SUITE_RC_NAME(WS_GROUP), SUITE_RC_NAME(WS_TABSTOP), SUITE_RC_NAME(WS_MINIMIZEBOX),
    SUITE_RC_NAME(WS_MAXIMIZEBOX), SUITE_RC_NAME(WS_OVERLAPPEDWINDOW), SUITE_RC_NAME(WS_EX_TOPMOST),
    SUITE_RC_NAME(WS_EX_TRANSPARENT), SUITE_RC_NAME(WS_EX_TOOLWINDOW), SUITE_RC_NAME(WS_EX_CLIENTEDGE),
    SUITE_RC_NAME(WS_EX_LAYERED), SUITE_RC_NAME(WS_EX_APPWINDOW), SUITE_RC_NAME(WS_EX_STATICEDGE),
    SUITE_RC_NAME(DS_MODALFRAME), SUITE_RC_NAME(DS_SETFONT), SUITE_RC_NAME(DS_CENTER), SUITE_RC_NAME(DS_3DLOOK),
    SUITE_RC_NAME(DS_FIXEDSYS), SUITE_RC_NAME(DS_SETFOREGROUND), SUITE_RC_NAME(DS_CONTROL), SUITE_RC_NAME(DS_SHELLFONT),
    SUITE_RC_NAME(BS_PUSHBUTTON), SUITE_RC_NAME(BS_DEFPUSHBUTTON), SUITE_RC_NAME(BS_CHECKBOX),
    SUITE_RC_NAME(BS_AUTOCHECKBOX), SUITE_RC_NAME(BS_RADIOBUTTON), SUITE_RC_NAME(BS_AUTORADIOBUTTON),
    SUITE_RC_NAME(BS_GROUPBOX), SUITE_RC_NAME(BS_ICON), SUITE_RC_NAME(BS_BITMAP),
    SUITE_RC_NAME(SS_LEFT), SUITE_RC_NAME(SS_CENTER), SUITE_RC_NAME(SS_RIGHT), SUITE_RC_NAME(SS_ICON),
    SUITE_RC_NAME(SS_BITMAP), SUITE_RC_NAME(SS_NOPREFIX), SUITE_RC_NAME(SS_NOTIFY), SUITE_RC_NAME(SS_CENTERIMAGE), SUITE_RC_NAME(SS_SUNKEN),
    SUITE_RC_NAME(ES_LEFT), SUITE_RC_NAME(ES_CENTER), SUITE_RC_NAME(ES_MULTILINE), SUITE_RC_NAME(ES_AUTOHSCROLL),
    SUITE_RC_NAME(ES_AUTOVSCROLL), SUITE_RC_NAME(ES_READONLY), SUITE_RC_NAME(ES_PASSWORD), SUITE_RC_NAME(ES_NUMBER),
    SUITE_RC_NAME(ES_WANTRETURN), SUITE_RC_NAME(CBS_SIMPLE), SUITE_RC_NAME(CBS_DROPDOWN),
    SUITE_RC_NAME(CBS_DROPDOWNLIST), SUITE_RC_NAME(CBS_SORT), SUITE_RC_NAME(CBS_AUTOHSCROLL),
    SUITE_RC_NAME(LBS_NOTIFY), SUITE_RC_NAME(LBS_SORT),
    SUITE_RC_NAME(LVS_ICON), SUITE_RC_NAME(LVS_REPORT), SUITE_RC_NAME(LVS_SMALLICON), SUITE_RC_NAME(LVS_LIST),
    SUITE_RC_NAME(LVS_SINGLESEL), SUITE_RC_NAME(LVS_SHOWSELALWAYS), SUITE_RC_NAME(LVS_SORTASCENDING),
    SUITE_RC_NAME(LVS_SHAREIMAGELISTS), SUITE_RC_NAME(LVS_AUTOARRANGE), SUITE_RC_NAME(LVS_NOSORTHEADER),
    SUITE_RC_NAME(ACS_CENTER), SUITE_RC_NAME(ACS_TRANSPARENT), SUITE_RC_NAME(ACS_AUTOPLAY), SUITE_RC_NAME(PBS_SMOOTH), SUITE_RC_NAME(IDOK), SUITE_RC_NAME(IDCANCEL), SUITE_RC_NAME(IDABORT), SUITE_RC_NAME(IDRETRY),
    SUITE_RC_NAME(IDIGNORE), SUITE_RC_NAME(IDYES), SUITE_RC_NAME(IDNO), SUITE_RC_NAME(IDC_STATIC),
};
#undef SUITE_RC_NAME

class Parser {
 public:
  Parser(std::string_view script, std::span<const EmbeddedFile> files, std::span<const Symbol> symbols)
      : lex_(script), files_(files) {
    for (const auto& w : kWindowsNames) symbols_[w.name] = w.value;
    for (const auto& s : symbols) symbols_[s.name] = s.value;
    Advance();
  }

  ModuleResources Parse() {
    while (cur_.kind != Tok::end) Statement();
    return std::move(out_);
  }

 private:
  void Advance() { cur_ = lex_.Next(); }
  [[noreturn]] void Fail(const std::string& what) { Lexer::Fail(cur_.line, what); }
  bool IsWord(const char* w) const { return cur_.kind == Tok::word && cur_.text == w; }

  void Expect(const char* word) {
    if (!IsWord(word)) Fail(std::string("expected ") + word);
    Advance();
  }

  void OptionalComma() {
    if (cur_.kind == Tok::comma) Advance();
  }

  long Number() {
    long v;
    if (cur_.kind == Tok::number) {
      v = cur_.value;
    } else if (cur_.kind == Tok::word && symbols_.count(cur_.text)) {
      v = symbols_.at(cur_.text);
    } else if (cur_.kind == Tok::word) {
      Fail("unknown name " + cur_.text);
    } else {
      Fail("expected a number");
    }
    Advance();
    return v;
  }

  int Int() { return static_cast<int>(Number()); }

  std::string String() {
    if (cur_.kind != Tok::string) Fail("expected a string");
    std::string s = cur_.text;
    Advance();
    return s;
  }

  // flags [| flags]..., with NOT clearing bits from `base`.
  DWORD Style(DWORD base) {
    DWORD v = base;
    for (;;) {
      if (IsWord("NOT")) {
        Advance();
        v &= ~static_cast<DWORD>(Number());
      } else {
        v |= static_cast<DWORD>(Number());
      }
      if (cur_.kind != Tok::bar) return v;
      Advance();
    }
  }

  bool AtNumber() const { return cur_.kind == Tok::number || (cur_.kind == Tok::word && symbols_.count(cur_.text)); }

  std::vector<uint8_t> File() {
    const std::string path = String();
    for (const auto& f : files_)
      if (path == f.path) return {f.data, f.data + f.size};
    Fail("file \"" + path + "\" was not embedded");
  }

  void Statement() {
    if (cur_.kind != Tok::word) Fail("expected a resource statement");
    const std::string kw = cur_.text;
    if (kw == "STRINGTABLE") return StringTable();
    if (kw == "DIALOG" || kw == "DIALOGEX") return Dialog();
    if (kw == "MENU" || kw == "MENUEX") return Menu();
    if (kw == "TOOLBAR") return Toolbar();
    if (kw == "ICON") return Image(ImageKind::icon);
    if (kw == "BITMAP") return Image(ImageKind::bitmap);
    if (kw == "CURSOR") return Image(ImageKind::cursor);
    if (kw == "AVI") return Clip();
    if (kw == "HTML" || kw == "RCDATA" || kw == "MANIFEST") return Raw();
    Fail("unknown statement " + kw);
  }

  void StringTable() {
    Advance();
    Expect("BEGIN");
    while (!IsWord("END")) {
      const UINT id = static_cast<UINT>(Number());
      OptionalComma();
      if (!out_.strings.emplace(id, String()).second) Fail("string " + std::to_string(id) + " defined twice");
    }
    Advance();
  }

  void Image(ImageKind kind) {
    Advance();
    ImageResource image;
    image.kind = kind;
    image.id = Int();
    image.description = String();
    if (kind == ImageKind::icon || kind == ImageKind::cursor) image.width = image.height = 32;
    for (;;) {
      if (IsWord("FILE")) {
        Advance();
        image.data = File();
      } else if (IsWord("SIZE")) {
        Advance();
        image.width = Int();
        OptionalComma();
        image.height = Int();
      } else if (IsWord("COUNT")) {
        Advance();
        image.count = Int();
      } else {
        break;
      }
    }
    if (!out_.images.emplace(std::make_pair(kind, image.id), std::move(image)).second) Fail("image defined twice");
  }

  void Clip() {
    Advance();
    ClipResource clip;
    clip.id = Int();
    clip.description = String();
    RawResource raw{"AVI", "#" + std::to_string(clip.id), {}};
    for (;;) {
      if (IsWord("FRAMES")) {
        Advance();
        clip.frames = Int();
      } else if (IsWord("FILE")) {
        Advance();
        raw.data = File();
      } else {
        break;
      }
    }
    out_.raw.push_back(std::move(raw));
    out_.clips[clip.id] = std::move(clip);
  }

  void Raw() {
    RawResource raw;
    raw.type = cur_.text;
    Advance();
    // Names compare without regard to case, as upper case.
    if (cur_.kind == Tok::string) {
      raw.name = String();
      for (auto& c : raw.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      raw.name = "#" + std::to_string(Number());
    }
    if (IsWord("FILE")) {
      Advance();
      raw.data = File();
    } else if (IsWord("TEXT")) {
      Advance();
      const std::string text = String();
      raw.data.assign(text.begin(), text.end());
    } else {
      Fail("expected FILE or TEXT");
    }
    out_.raw.push_back(std::move(raw));
  }

  void MenuItems(std::vector<MenuItem>& items) {
    Expect("BEGIN");
    while (!IsWord("END")) {
      MenuItem item;
      if (IsWord("POPUP")) {
        Advance();
        item.isPopup = true;
        item.text = String();
        MenuFlags(item);
        MenuItems(item.popup);
      } else if (IsWord("MENUITEM")) {
        Advance();
        if (IsWord("SEPARATOR")) {
          Advance();
          item.separator = true;
        } else {
          item.text = String();
          OptionalComma();
          item.id = static_cast<UINT>(Number());
          MenuFlags(item);
        }
      } else {
        Fail("expected POPUP or MENUITEM");
      }
      items.push_back(std::move(item));
    }
    Advance();
  }

  void MenuFlags(MenuItem& item) {
    for (;;) {
      OptionalComma();
      if (IsWord("GRAYED") || IsWord("INACTIVE")) {
        item.grayed = true;
      } else if (IsWord("CHECKED")) {
        item.checked = true;
      } else if (IsWord("DEFAULT")) {
        item.isDefault = true;
      } else {
        return;
      }
      Advance();
    }
  }

  void Menu() {
    Advance();
    MenuTemplate menu;
    menu.id = Int();
    MenuItems(menu.items);
    if (!out_.menus.emplace(menu.id, std::move(menu)).second) Fail("menu defined twice");
  }

  void Toolbar() {
    Advance();
    ToolbarTemplate bar;
    bar.id = Int();
    bar.buttonWidth = Int();
    OptionalComma();
    bar.buttonHeight = Int();
    Expect("BEGIN");
    while (!IsWord("END")) {
      if (IsWord("SEPARATOR")) {
        Advance();
        bar.buttons.push_back(0);
      } else {
        Expect("BUTTON");
        bar.buttons.push_back(static_cast<UINT>(Number()));
      }
    }
    Advance();
    if (!out_.toolbars.emplace(bar.id, std::move(bar)).second) Fail("toolbar defined twice");
  }

  void Rect(int& x, int& y, int& cx, int& cy) {
    x = Int();
    OptionalComma();
    y = Int();
    OptionalComma();
    cx = Int();
    OptionalComma();
    cy = Int();
  }

  void Dialog() {
    Advance();
    DialogTemplate d;
    d.id = Int();
    Rect(d.x, d.y, d.cx, d.cy);
    d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    for (;;) {
      if (IsWord("STYLE")) {
        Advance();
        d.style = Style(0);
      } else if (IsWord("EXSTYLE")) {
        Advance();
        d.exStyle = Style(0);
      } else if (IsWord("CAPTION")) {
        Advance();
        d.caption = String();
        d.style |= WS_CAPTION;
      } else if (IsWord("FONT")) {
        Advance();
        d.fontSize = Int();
        OptionalComma();
        d.fontName = String();
        while (cur_.kind == Tok::comma) {  // weight, italic, charset
          Advance();
          Number();
        }
      } else if (IsWord("MENU")) {
        Advance();
        d.menu = Int();
      } else {
        break;
      }
    }
    Expect("BEGIN");
    while (!IsWord("END")) d.items.push_back(Control());
    Advance();
    if (!out_.dialogs.emplace(d.id, std::move(d)).second) Fail("dialog defined twice");
  }

  DialogItem Control() {
    if (cur_.kind != Tok::word) Fail("expected a control statement");
    DialogItem item;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    if (cur_.text == "CONTROL") {
      Advance();
      item.text = cur_.kind == Tok::string ? String() : std::to_string(Number());
      OptionalComma();
      item.id = Int();
      OptionalComma();
      item.className = String();
      OptionalComma();
      item.style = Style(child);
      OptionalComma();
      Rect(item.x, item.y, item.cx, item.cy);
      if (cur_.kind == Tok::comma) {
        Advance();
        item.exStyle = Style(0);
      }
      return item;
    }
    const ControlForm* form = nullptr;
    for (const auto& f : kControlForms)
      if (cur_.text == f.keyword) form = &f;
    if (!form) Fail("unknown control " + cur_.text);
    Advance();
    item.className = form->className;
    if (form->hasText) {
      item.text = cur_.kind == Tok::string ? String() : std::to_string(Number());
      OptionalComma();
    }
    item.id = Int();
    OptionalComma();
    item.x = Int();
    OptionalComma();
    item.y = Int();
    item.style = child | form->style;
    if (std::string_view(form->keyword) == "ICON") {
      if (cur_.kind == Tok::comma) {
        Advance();
        item.cx = Int();
        OptionalComma();
        item.cy = Int();
      }
    } else {
      OptionalComma();
      item.cx = Int();
      OptionalComma();
      item.cy = Int();
    }
    if (cur_.kind == Tok::comma) {
      Advance();
      item.style = Style(item.style);
      if (cur_.kind == Tok::comma) {
        Advance();
        item.exStyle = Style(0);
      }
    }
    return item;
  }

  Lexer lex_;
  std::span<const EmbeddedFile> files_;
  std::map<std::string, long> symbols_;
  Token cur_;
  ModuleResources out_;
};

}  // namespace

ModuleResources ParseScript(std::string_view script, std::span<const EmbeddedFile> files,
                            std::span<const Symbol> symbols) {
  return Parser(script, files, symbols).Parse();
}

}  // namespace suite::res
