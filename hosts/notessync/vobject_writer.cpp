// Writing records as vCard 2.1, vCalendar 1.0 and vMessage 1.1 text.
// Record values keep their backslash escapes ("\;", "\\"); text values
// escape "," as well, which readers that follow RFC 2426 would otherwise
// split at; encoded line breaks become real ones, sent as
// QUOTED-PRINTABLE.
#include <cstring>
#include <string>
#include <vector>

#include "vobject_text.h"

namespace notessync {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The text a record value stands for: encoded breaks (with the soft line
// break that follows them) back to CR LF.
std::string RecordText(const char* value) {
  std::string text = ReplaceAll(value, "=0D=0A=\n", "\r\n");
  return ReplaceAll(text, "=0D=0A", "\r\n");
}

bool NeedsCharset(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// Quoted-printable with soft line breaks ("=" ending a line, the next one
// starting at once), lines of at most 76 characters.
std::string QuotedPrintable(const std::string& text, size_t firstLineUsed) {
  std::string out;
  size_t column = firstLineUsed;
  auto put = [&](const std::string& piece) {
    if (column + piece.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool lineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
    // A blank never ends a line, where readers would drop it.
    if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd && column < 72)) {
      put(std::string(1, static_cast<char>(c)));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", c);
      put(hex);
    }
  }
  return out;
}

enum class Value { Raw, Text };

class Writer {
 public:
  // One property; `params` as in the record ("HOME;POSTAL"), `qp` when the
  // record marks the value as quoted-printable.
  void Property(const char* name, const std::string& params, const char* value, bool qp = false,
                Value kind = Value::Raw) {
    if (!value || !*value) return;
    std::string text = RecordText(value);
    if (kind == Value::Text) text = ReplaceAll(text, ",", "\\,");
    std::string head = name;
    if (!params.empty()) head += ";" + params;
    const bool encode = qp || text.find_first_of("\r\n") != std::string::npos;
    if (NeedsCharset(text)) head += ";CHARSET=UTF-8";
    if (encode) {
      head += ";ENCODING=QUOTED-PRINTABLE:";
      out_ += head + QuotedPrintable(text, head.size()) + "\r\n";
    } else {
      out_ += head + ":" + text + "\r\n";
    }
  }
  void Line(const std::string& line) { out_ += line + "\r\n"; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

bool IsQuotedPrintable(const char* param) { return std::strstr(param, "QUOTED-PRINTABLE") != nullptr; }

}  // namespace

const char* FileExtension(tOSIF_STOREID store) {
  switch (store) {
    case OSIF_STORE_PB: return "vcf";
    case OSIF_STORE_CAL: return "vcs";
    default: return "vmg";
  }
}

std::string ContactToVCard(const tOSIF_Contact& r) {
  Writer w;
  w.Line("BEGIN:VCARD");
  w.Line("VERSION:2.1");
  w.Property("N", "", r.n[0] ? r.n : ";;;;", false, Value::Text);
  w.Property("FN", "", r.fn, false, Value::Text);
  w.Property("BDAY", "", r.bday);
  for (const auto& a : r.adr) w.Property("ADR", a.type, a.value, false, Value::Text);
  w.Property("ORG", "", r.org, false, Value::Text);
  w.Property("TITLE", "", r.title, false, Value::Text);
  for (const auto& t : r.tel) w.Property("TEL", t.type, t.value);
  w.Property("URL", "", r.url);
  for (const auto& e : r.email) w.Property("EMAIL", e.type, e.value);
  w.Property("NOTE", "", r.note, IsQuotedPrintable(r.noteParam), Value::Text);
  w.Line("END:VCARD");
  return w.Take();
}

std::string CalendarToVCalendar(const tOSIF_Calendar& r) {
  Writer w;
  const char* kind = r.entryKind == OSIF_CAL_EVENT ? "VEVENT" : "VTODO";
  w.Line("BEGIN:VCALENDAR");
  w.Line("VERSION:1.0");
  w.Line(std::string("BEGIN:") + kind);
  w.Property("CATEGORIES", "", r.categories);
  w.Property("SUMMARY", "", r.summary, false, Value::Text);
  w.Property("DESCRIPTION", "", r.description, IsQuotedPrintable(r.descriptionParam), Value::Text);
  w.Property("DTSTART", "", r.dtstart);
  w.Property("DTEND", "", r.dtend);
  w.Property("DUE", "", r.due);
  // The record keeps the day of completion; COMPLETED is a date and time,
  // so the day goes out as its local midnight.
  const std::string completed = std::strlen(r.completed) == 8 ? std::string(r.completed) + "T000000" : r.completed;
  w.Property("COMPLETED", "", completed.c_str());
  w.Property("PRIORITY", "", r.priority);
  w.Property("STATUS", "", r.status);
  w.Property("LOCATION", "", r.location, false, Value::Text);
  w.Line(std::string("END:") + kind);
  w.Line("END:VCALENDAR");
  return w.Take();
}

std::string MessageToVMessage(const tOSIF_Message& r) {
  Writer w;
  w.Line("BEGIN:VMSG");
  w.Line("VERSION:1.1");
  w.Property("X-IRMC-STATUS", "", r.status);
  w.Property("X-IRMC-TYPE", "", r.messageType);
  w.Property("X-IRMC-BOX", "", r.folder);
  w.Line("BEGIN:VCARD");
  w.Line("VERSION:2.1");
  w.Property("N", "", r.sender[0] ? r.sender : ";");
  w.Property("EMAIL", "INTERNET", r.sender);
  w.Line("END:VCARD");
  w.Line("BEGIN:VENV");
  std::string to = r.to;
  for (size_t start = 0; start < to.size();) {
    size_t end = to.find(';', start);
    if (end == std::string::npos) end = to.size();
    const std::string one = to.substr(start, end - start);
    w.Line("BEGIN:VCARD");
    w.Line("VERSION:2.1");
    w.Property("N", "", one.c_str());
    w.Property("EMAIL", "INTERNET", one.c_str());
    w.Line("END:VCARD");
    start = end + 1;
  }
  w.Line("BEGIN:VENV");
  w.Line("BEGIN:VBODY");
  if (r.date[0]) w.Line(std::string("Date: ") + r.date);
  if (r.sender[0]) w.Line(std::string("From: ") + r.sender);
  if (r.to[0]) w.Line(std::string("To: ") + r.to);
  if (r.cc[0]) w.Line(std::string("Cc: ") + r.cc);
  w.Line(std::string("Subject: ") + r.subject);
  w.Line("");
  // The library has already turned "END:VBODY" inside the text into
  // "/END:VBODY"; lines end in CR LF in the file.
  std::string body = r.body ? r.body : "";
  if (!body.empty()) {
    body = ReplaceAll(body, "\r\n", "\n");
    size_t start = 0;
    while (start <= body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      w.Line(body.substr(start, end - start));
      start = end + 1;
    }
  }
  w.Line("END:VBODY");
  w.Line("END:VENV");
  w.Line("END:VENV");
  w.Line("END:VMSG");
  return w.Take();
}

}  // namespace notessync
