// Reading vCard 2.1, vCalendar 1.0 and vMessage 1.1 text into records:
// folded and quoted-printable lines joined, values decoded, line breaks
// turned into the records' "=0D=0A".
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vobject_text.h"

namespace notessync {

namespace {

struct Property {
  std::string name;                 // upper case
  std::vector<std::string> params;  // as written, without ENCODING and CHARSET
  std::string value;                // decoded
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Content lines of a document, in order.  Lines of the message body are
// kept whole under the name "" so that the caller can read them.
std::vector<Property> ContentLines(const std::string& text) {
  std::vector<Property> out;
  const std::vector<std::string> lines = PhysicalLines(text);
  bool inBody = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (inBody) {
      if (Upper(line) == "END:VBODY") {
        inBody = false;
        out.push_back({"END", {}, "VBODY"});
      } else {
        out.push_back({"", {}, line});
      }
      continue;
    }
    // Folded continuation lines (vCard 2.1 folds before white space).
    while (i + 1 < lines.size() && !lines[i + 1].empty() && (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t') &&
           Upper(line).find("QUOTED-PRINTABLE") == std::string::npos)
      line += lines[++i].substr(1);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    Property p;
    std::string head = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    bool qp = false;
    size_t semi = head.find(';');
    p.name = Upper(head.substr(0, semi));
    while (semi != std::string::npos) {
      const size_t next = head.find(';', semi + 1);
      const std::string param = head.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
      const std::string upper = Upper(param);
      if (upper == "ENCODING=QUOTED-PRINTABLE" || upper == "QUOTED-PRINTABLE") qp = true;
      else if (upper.rfind("CHARSET=", 0) != 0 && upper.rfind("ENCODING=", 0) != 0) p.params.push_back(param);
      semi = next;
    }
    if (qp) {  // soft line breaks join the following lines
      while (!value.empty() && value.back() == '=' && i + 1 < lines.size()) {
        value.pop_back();
        value += lines[++i];
      }
      value = DecodeQuotedPrintable(value);
    }
    p.value = value;
    if (p.name == "BEGIN" && Upper(value) == "VBODY") inBody = true;
    out.push_back(std::move(p));
  }
  return out;
}

std::string Joined(const std::vector<std::string>& params) {
  std::string out;
  for (const std::string& p : params) out += (out.empty() ? "" : ";") + p;
  return out;
}

// A value as a record holds it: line breaks as "=0D=0A".
std::string RecordValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "=0D=0A";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  size_t n = std::min(text.size(), N - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string DigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '-' && c != ':') out.push_back(c);
  return out;
}

bool Expect(const std::vector<Property>& lines, const char* kind, std::string& error) {
  for (const Property& p : lines)
    if (p.name == "BEGIN") {
      if (Upper(p.value) == kind) return true;
      break;
    }
  error = std::string("not a ") + kind + " document";
  return false;
}

}  // namespace

bool VCardToContact(const std::string& text, tOSIF_Contact& r, std::string& error) {
  const auto lines = ContentLines(text);
  if (!Expect(lines, "VCARD", error)) return false;
  r.kind = OSIF_OBJ_CONTACT;
  Put(r.version, "2.1");
  size_t adr = 0, tel = 0, email = 0;
  for (const Property& p : lines) {
    const std::string value = RecordValue(p.value);
    const std::string type = Joined(p.params);
    if (p.name == "N") Put(r.n, value);
    else if (p.name == "FN") Put(r.fn, value);
    else if (p.name == "BDAY") Put(r.bday, DigitsOnly(p.value).substr(0, 8));
    else if (p.name == "ADR" && adr < 6) {
      Put(r.adr[adr].value, value);
      Put(r.adr[adr++].type, type);
    } else if (p.name == "ORG") Put(r.org, value);
    else if (p.name == "TITLE") Put(r.title, value);
    else if (p.name == "TEL" && tel < 12) {
      Put(r.tel[tel].value, value);
      Put(r.tel[tel++].type, type.empty() ? "VOICE" : type);
    } else if (p.name == "URL") Put(r.url, value);
    else if (p.name == "EMAIL" && email < 12) {
      Put(r.email[email].value, value);
      Put(r.email[email++].type, type.empty() ? "INTERNET" : type);
    } else if (p.name == "NOTE") {
      Put(r.note, value);
      if (value.find("=0D=0A") != std::string::npos) Put(r.noteParam, "ENCODING=QUOTED-PRINTABLE");
    }
  }
  return true;
}

bool VCalendarToCalendar(const std::string& text, tOSIF_Calendar& r, std::string& error) {
  const auto lines = ContentLines(text);
  if (!Expect(lines, "VCALENDAR", error)) return false;
  r.kind = OSIF_OBJ_CALENDAR;
  Put(r.version, "1.0");
  for (const Property& p : lines) {
    const std::string value = RecordValue(p.value);
    if (p.name == "BEGIN" && Upper(p.value) == "VEVENT") r.entryKind = OSIF_CAL_EVENT;
    else if (p.name == "BEGIN" && Upper(p.value) == "VTODO") r.entryKind = OSIF_CAL_TODO;
    else if (p.name == "CATEGORIES") Put(r.categories, value);
    else if (p.name == "SUMMARY") Put(r.summary, value);
    else if (p.name == "DESCRIPTION") {
      Put(r.description, value);
      if (value.find("=0D=0A") != std::string::npos) Put(r.descriptionParam, "ENCODING=QUOTED-PRINTABLE");
    } else if (p.name == "DTSTART") Put(r.dtstart, DigitsOnly(p.value));
    else if (p.name == "DTEND") Put(r.dtend, DigitsOnly(p.value));
    else if (p.name == "DUE") Put(r.due, DigitsOnly(p.value));
    else if (p.name == "COMPLETED") Put(r.completed, DigitsOnly(p.value).substr(0, 8));
    else if (p.name == "PRIORITY") Put(r.priority, value);
    else if (p.name == "STATUS") Put(r.status, Upper(value));
    else if (p.name == "LOCATION") Put(r.location, value);
  }
  if (!r.entryKind) {
    error = "no VEVENT or VTODO";
    return false;
  }
  return true;
}

bool VMessageToMessage(const std::string& text, tOSIF_Message& r, std::string& error) {
  const auto lines = ContentLines(text);
  if (!Expect(lines, "VMSG", error)) return false;
  r.kind = OSIF_OBJ_MESSAGE;
  Put(r.version, "1.1");
  std::string body;
  bool inBody = false, headers = true, firstBodyLine = true;
  for (const Property& p : lines) {
    if (p.name == "BEGIN" && Upper(p.value) == "VBODY") {
      inBody = true;
      continue;
    }
    if (p.name == "END" && Upper(p.value) == "VBODY") break;
    if (!inBody) {
      if (p.name == "X-IRMC-STATUS") Put(r.status, p.value);
      else if (p.name == "X-IRMC-BOX") Put(r.folder, p.value);
      else if (p.name == "X-IRMC-TYPE") Put(r.messageType, p.value);
      continue;
    }
    const std::string& line = p.value;
    if (headers) {
      if (line.empty()) {
        headers = false;
        continue;
      }
      const size_t colon = line.find(':');
      const std::string name = Upper(line.substr(0, colon));
      const std::string value = colon == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos ? line.size() : line.find_first_not_of(' ', colon + 1));
      if (name == "DATE") Put(r.date, value);
      else if (name == "FROM") Put(r.sender, value);
      else if (name == "TO") Put(r.to, value);
      else if (name == "CC") Put(r.cc, value);
      else if (name == "SUBJECT") Put(r.subject, value);
      continue;
    }
    if (!firstBodyLine) body += "\n";
    body += line == "/END:VBODY" ? "END:VBODY" : line;
    firstBodyLine = false;
  }
  if (!inBody) {
    error = "no VBODY";
    return false;
  }
  r.body = static_cast<char*>(std::malloc(body.size() + 1));
  if (r.body) std::memcpy(r.body, body.c_str(), body.size() + 1);
  return true;
}

}  // namespace notessync
