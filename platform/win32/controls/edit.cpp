// The "Edit" class, and the text model the rich edit control shares: the
// text (the window's own), the selection, the text limit, read-only, the
// first visible line and what typing does.
#include "edit.h"

#include <algorithm>

#include "richedit.h"

namespace suite::controls {
namespace {

// Keeps the text in the window itself and the rest in a TextModel, which TextModelProc attaches at
// WM_NCCREATE and detaches at WM_NCDESTROY. Typing and EM_REPLACESEL meet in ReplaceSelection: it
// reads the text, works out the edit under StateLock, stores the result, then notifies with the
// lock released. Offsets count bytes, and lines count from 0 and are worked out afresh from the
// text. With `rich` set, the same procedure uses other limits and notifies by event mask. The
// driver reads through EditOf and types through the control's own WM_CHAR path.
constexpr UINT kEditDefaultLimit = 0x7FFFFFFE;  // EM_LIMITTEXT 0
constexpr UINT kEditInitialLimit = 30000;
constexpr UINT kRichDefaultLimit = 32767;
constexpr UINT kRichLimitForZero = 65536;  // EM_EXLIMITTEXT 0

// The kept text, read without a message through a subclassing procedure.
std::string TextOf(HWND hwnd) {
  // WM_GETTEXT also writes a terminating zero, so the buffer has one byte more, dropped again at
  // the end.
  const auto n = static_cast<size_t>(DefWindowProcA(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::string text(n + 1, '\0');
  DefWindowProcA(hwnd, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(text.data()));
  text.resize(n);
  return text;
}

// Line starts: a line ends at "\r\n", "\n" or "\r".
std::vector<size_t> LineStarts(const std::string& text) {
  // Never empty, as even empty text has one line. "a\r\nb\r" gives 0, 3 and 5: the pair counts as
  // one break, and the last line is empty.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

int LineOf(const std::vector<size_t>& starts, size_t offset) {
  auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<int>(it - starts.begin()) - 1;
}

int VisibleLines(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  // At least 1, so scrolling still works in a window too low for a line.
  return std::max(1, static_cast<int>(r.bottom - r.top) / kEditLineHeight);
}

// Never cut inside a UTF-8 character.
size_t CharBoundary(const std::string& text, size_t n) {
  n = std::min(n, text.size());
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool Multiline(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & ES_MULTILINE) != 0; }

// Scrolls so the line holding `offset` shows (lock held).
void ShowOffset(HWND hwnd, TextModel& m, const std::string& text, size_t offset) {
  const auto starts = LineStarts(text);
  const int line = LineOf(starts, offset);
  const int visible = VisibleLines(hwnd);
  if (line < m.firstVisible) m.firstVisible = line;
  if (line >= m.firstVisible + visible) m.firstVisible = line - visible + 1;
}

// Sends messages to the parent, so call it without the lock. A plain edit sends both codes; a rich
// one sends EN_CHANGE alone, and only if the mask asks for it.
void TellChange(HWND hwnd, const TextModel& m) {
  if (m.rich && !(m.eventMask & ENM_CHANGE)) return;
  if (!m.rich) NotifyCommand(hwnd, EN_UPDATE);
  NotifyCommand(hwnd, EN_CHANGE);
}

// Replaces the selection with `insert`, within the limit when `limited`.
void ReplaceSelection(HWND hwnd, TextModel& m, std::string insert, bool byUser) {
  std::string text = TextOf(hwnd);
  bool full = false;
  {
    std::lock_guard<std::mutex> guard(StateLock());
    // EM_SETSEL may store a start beyond the end, so the two are put in order here, and both are
    // held within the current text.
    const size_t start = std::min<size_t>(std::min(m.selStart, m.selEnd), text.size());
    const size_t end = std::min<size_t>(std::max(m.selStart, m.selEnd), text.size());
    // Room counts what remains once the selection is gone: limit 10, 8 bytes of text and 3
    // selected leave 5. The comparison comes first because WM_SETTEXT ignores the limit, and an
    // unsigned difference would wrap for longer text.
    const size_t room = m.limit > text.size() - (end - start) ? m.limit - (text.size() - (end - start)) : 0;
    if (insert.size() > room) {
      insert.resize(CharBoundary(insert, room));
      full = true;
    }
    text.replace(start, end - start, insert);
    m.selStart = m.selEnd = static_cast<DWORD>(start + insert.size());
    if (byUser) m.modified = true;
    // In a multi-line box without ES_AUTOVSCROLL, a program's insertion leaves the view where it
    // is; typing always brings the caret into view.
    if (!Multiline(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & ES_AUTOVSCROLL) || byUser)
      ShowOffset(hwnd, m, text, m.selEnd);
  }
  // Goes straight to the default procedure. Through this control's own WM_SETTEXT the caret, the
  // scroll position and the modified flag would be reset.
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Changed(hwnd);
  if (full) NotifyCommand(hwnd, EN_MAXTEXT);
  TellChange(hwnd, m);
}

void Scroll(HWND hwnd, TextModel& m, int to) {
  const int lines = static_cast<int>(LineStarts(TextOf(hwnd)).size());
  {
    std::lock_guard<std::mutex> guard(StateLock());
    // The highest top line still fills the window: 6 lines with 3 visible allow 0 to 3. The inner
    // max keeps the upper bound from going below 0 when all lines fit.
    const int top = std::clamp(to, 0, std::max(0, lines - VisibleLines(hwnd)));
    // Nothing moved, so the observers are not told.
    if (top == m.firstVisible) return;
    m.firstVisible = top;
  }
  Changed(hwnd);
}

void Typed(HWND hwnd, TextModel& m, char ch) {
  if (m.readOnly || !IsWindowEnabled(hwnd)) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  if (ch == '\b') {
    const std::string text = TextOf(hwnd);
    {
      std::lock_guard<std::mutex> guard(StateLock());
      // With nothing selected, the selection is stretched back over one whole character, which the
      // empty replacement then deletes. An existing selection is deleted as it is.
      if (m.selStart == m.selEnd && m.selStart > 0) {
        size_t start = std::min<size_t>(m.selStart, text.size()) - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        m.selStart = static_cast<DWORD>(start);
      }
    }
    ReplaceSelection(hwnd, m, "", true);
    return;
  }
  if (ch == '\r') {
    // A single-line edit ignores Enter; a multi-line one stores the pair that LineStarts counts as
    // one break.
    if (!(style & ES_MULTILINE)) return;
    ReplaceSelection(hwnd, m, "\r\n", true);
    return;
  }
  // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative and
  // be dropped as control characters.
  if (static_cast<unsigned char>(ch) < 0x20) return;
  if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) return;
  if (style & ES_UPPERCASE) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (style & ES_LOWERCASE) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ReplaceSelection(hwnd, m, std::string(1, ch), true);
}

}  // namespace

LRESULT TextModelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool rich) {
  if (message == WM_NCCREATE) {
    auto m = std::make_shared<TextModel>();
    m->rich = rich;
    m->limit = rich ? kRichDefaultLimit : kEditInitialLimit;
    m->eventMask = rich ? ENM_NONE : ENM_CHANGE;
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    m->readOnly = (create->style & ES_READONLY) != 0;
    Attach(hwnd, m);
  }
  // This reference keeps the model alive for the whole call, even if a parent's handler destroys
  // the window during a notification.
  auto m = StateOf<TextModel>(hwnd);
  // Messages that arrive before WM_NCCREATE find no model and get the default handling.
  if (!m || message == WM_NCDESTROY) {
    if (message == WM_NCDESTROY) Detach(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        m->selStart = m->selEnd = 0;
        m->firstVisible = 0;
        m->modified = false;
      }
      Changed(hwnd);
      // A single-line edit tells of text set by the program as well.
      if (!Multiline(hwnd) || m->rich) TellChange(hwnd, *m);
      return result;
    }
    case EM_SETSEL: {
      const auto length = static_cast<LONG>(TextOf(hwnd).size());
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        if (start == -1) {
          m->selStart = m->selEnd;  // no selection, the caret stays
        } else {
          // A negative end means the end of the text, so 0 and -1 select everything. A start past
          // the end is pulled back to it.
          if (end < 0 || end > length) end = length;
          m->selStart = static_cast<DWORD>(std::clamp<LONG>(start, 0, length));
          m->selEnd = static_cast<DWORD>(end);
        }
      }
      return 0;
    }
    case EM_GETSEL: {
      std::lock_guard<std::mutex> guard(StateLock());
      const DWORD start = std::min(m->selStart, m->selEnd), end = std::max(m->selStart, m->selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      // The result has 16 bits for each offset, so both stop at 65535; the pointers receive the
      // full values.
      return MAKELRESULT(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_REPLACESEL:
      // A null text only deletes the selection. Passing false leaves the modified flag alone, and
      // read-only is not consulted on this path.
      ReplaceSelection(hwnd, *m, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", false);
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(LineStarts(TextOf(hwnd)).size());
    case EM_LINEINDEX: {
      const auto starts = LineStarts(TextOf(hwnd));
      int line = static_cast<int>(wParam);
      // -1 asks for the line that holds the caret; other lines outside the text give -1.
      if (line == -1) {
        std::lock_guard<std::mutex> guard(StateLock());
        line = LineOf(starts, m->selEnd);
      }
      return line >= 0 && line < static_cast<int>(starts.size())
                 ? static_cast<LRESULT>(starts[static_cast<size_t>(line)])
                 : -1;
    }
    case EM_LINEFROMCHAR: {
      size_t offset = wParam;
      if (static_cast<LONG_PTR>(wParam) == -1) {
        std::lock_guard<std::mutex> guard(StateLock());
        offset = m->selEnd;
      }
      return LineOf(LineStarts(TextOf(hwnd)), offset);
    }
    case EM_GETFIRSTVISIBLELINE: {
      std::lock_guard<std::mutex> guard(StateLock());
      return m->firstVisible;
    }
    case EM_LINESCROLL:
      // A relative move by lParam lines; Scroll keeps it inside the text.
      Scroll(hwnd, *m, m->firstVisible + static_cast<int>(lParam));
      return TRUE;
    case EM_SCROLLCARET: {
      const std::string text = TextOf(hwnd);
      {
        std::lock_guard<std::mutex> guard(StateLock());
        ShowOffset(hwnd, *m, text, m->selEnd);
      }
      Changed(hwnd);
      return TRUE;
    }
    case WM_VSCROLL: {
      const int lines = static_cast<int>(LineStarts(TextOf(hwnd)).size());
      const int page = VisibleLines(hwnd);
      switch (LOWORD(wParam)) {
        case SB_TOP:
          Scroll(hwnd, *m, 0);
          break;
        case SB_BOTTOM:
          // The line count lies beyond the last possible top line, and Scroll cuts it down to
          // that.
          Scroll(hwnd, *m, lines);
          break;
        case SB_LINEUP:
          Scroll(hwnd, *m, m->firstVisible - 1);
          break;
        case SB_LINEDOWN:
          Scroll(hwnd, *m, m->firstVisible + 1);
          break;
        case SB_PAGEUP:
          Scroll(hwnd, *m, m->firstVisible - page);
          break;
        case SB_PAGEDOWN:
          Scroll(hwnd, *m, m->firstVisible + page);
          break;
        default:
          break;
      }
      return 0;
    }
    case EM_SETREADONLY: {
      {
        std::lock_guard<std::mutex> guard(StateLock());
        m->readOnly = wParam != 0;
      }
      const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
      // Keeps the style bit in step with the model, since programs read it from the window while
      // typing checks the model.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      Changed(hwnd);
      return TRUE;
    }
    case EM_LIMITTEXT: {
      std::lock_guard<std::mutex> guard(StateLock());
      // Zero stands for the class's largest default. Text already longer than the new limit is
      // kept; only later insertions are cut.
      m->limit = wParam ? static_cast<UINT>(wParam) : (m->rich ? kRichLimitForZero : kEditDefaultLimit);
      return 0;
    }
    case EM_GETLIMITTEXT: {
      std::lock_guard<std::mutex> guard(StateLock());
      return m->limit;
    }
    case EM_GETMODIFY: {
      std::lock_guard<std::mutex> guard(StateLock());
      return m->modified;
    }
    case EM_SETMODIFY: {
      std::lock_guard<std::mutex> guard(StateLock());
      m->modified = wParam != 0;
      return 0;
    }
    case WM_CHAR:
      Typed(hwnd, *m, static_cast<char>(wParam));
      return 0;
    case WM_GETDLGCODE:
      // A multi-line box keeps Enter for itself.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multiline(hwnd) ? DLGC_WANTALLKEYS : 0);
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextModelProc(hwnd, message, wParam, lParam, false);
}

std::optional<EditState> EditOf(HWND hwnd) {
  auto m = StateOf<TextModel>(hwnd);
  if (!m) return std::nullopt;
  EditState state;
  // The text is fetched before the lock is taken; the guard below covers just the model's fields.
  state.text = TextOf(hwnd);
  state.lineCount = static_cast<int>(LineStarts(state.text).size());
  state.visibleLines = VisibleLines(hwnd);
  std::lock_guard<std::mutex> guard(StateLock());
  state.readOnly = m->readOnly;
  state.limit = m->limit;
  state.firstVisibleLine = m->firstVisible;
  state.selStart = std::min(m->selStart, m->selEnd);
  state.selEnd = std::max(m->selStart, m->selEnd);
  state.rich = m->rich;
  return state;
}

bool TypeInto(HWND edit, const std::string& text) {
  if (!StateOf<TextModel>(edit)) return false;
  // One WM_CHAR per byte, cast so that high bytes are not sign-extended. From another thread these
  // are posted, so true does not mean the text has arrived yet.
  for (char ch : text) Deliver(edit, WM_CHAR, static_cast<unsigned char>(ch), 1);
  return true;
}

std::vector<std::string> DescribeEdit(HWND hwnd) {
  auto state = EditOf(hwnd);
  if (!state) return {};
  const bool password = (GetWindowLongA(hwnd, GWL_STYLE) & ES_PASSWORD) != 0;
  const char* mark = state->readOnly ? " (read-only)" : "";
  // A rich edit is shown as a box even with one line. In the short form a password gives one star
  // per byte.
  if (state->lineCount <= 1 && !state->rich)
    return {"[" + (password ? std::string(state->text.size(), '*') : state->text) + "]" + mark};
  // A multi-line box shows the lines that are scrolled into view.
  std::vector<std::string> lines{std::string("text box, ") + std::to_string(state->lineCount) + " lines" + mark};
  const auto starts = LineStarts(state->text);
  for (int i = state->firstVisibleLine; i < state->lineCount && i < state->firstVisibleLine + state->visibleLines;
       ++i) {
    const size_t begin = starts[static_cast<size_t>(i)];
    size_t end = i + 1 < state->lineCount ? starts[static_cast<size_t>(i) + 1] : state->text.size();
    while (end > begin && (state->text[end - 1] == '\n' || state->text[end - 1] == '\r')) --end;
    lines.push_back("| " + state->text.substr(begin, end - begin));
  }
  return lines;
}

}  // namespace suite::controls
