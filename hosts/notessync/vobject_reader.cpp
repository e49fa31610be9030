// Reading documents into records: content lines into components, each
// document checked whole before it becomes a record, values unescaped the
// way their version escapes them and stored in the records' own form
// (components escaped with "\;" and "\\", line breaks as "=0D=0A").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "content_lines.h"
#include "timezoneapi.h"
#include "vobject_text.h"

namespace notessync {

namespace {

// A BEGIN ... END block with its own lines and the blocks inside it.
struct Component {
  std::string name;  // upper case
  size_t line = 0;
  std::vector<const ContentLine*> lines;
  std::vector<std::unique_ptr<Component>> children;
  size_t errorLine = 0;  // the first problem inside, if any
  std::string error;

  void Fail(size_t at, std::string why) {
    if (error.empty()) errorLine = at, error = std::move(why);
  }
  const Component* Child(const char* wanted) const {
    for (const auto& c : children)
      if (c->name == wanted) return c.get();
    return nullptr;
  }
};

struct Problem {
  size_t line;
  std::string reason;
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

constexpr size_t kMaxDepth = 16;

// Content lines into top-level components; lines that belong to none are
// problems of their own.
std::vector<std::unique_ptr<Component>> Components(const std::vector<ContentLine>& lines,
                                                   std::vector<Problem>& outside) {
  std::vector<std::unique_ptr<Component>> top;
  std::vector<Component*> open;
  for (const ContentLine& l : lines) {
    if (!l.error.empty()) {
      if (open.empty()) outside.push_back({l.line, l.error});
      else open.back()->Fail(l.line, l.error);
      continue;
    }
    const std::string value = Upper(Trimmed(l.value));
    if (l.name == "BEGIN" && open.size() == kMaxDepth) {
      // Real documents nest three deep at most; a deeper one is refused
      // before its blocks could exhaust the stack.
      open.back()->Fail(l.line, "components nested more than " + std::to_string(kMaxDepth) + " deep");
      continue;
    }
    if (l.name == "BEGIN") {
      auto c = std::make_unique<Component>();
      c->name = value;
      c->line = l.line;
      Component* raw = c.get();
      (open.empty() ? top : open.back()->children).push_back(std::move(c));
      open.push_back(raw);
    } else if (l.name == "END") {
      if (open.empty()) {
        outside.push_back({l.line, "END:" + value + " without a BEGIN"});
        continue;
      }
      if (value != open.back()->name) open.back()->Fail(l.line, "END:" + value + " closes BEGIN:" + open.back()->name);
      open.pop_back();
    } else if (open.empty()) {
      outside.push_back({l.line, "a line outside any document"});
    } else {
      open.back()->lines.push_back(&l);
    }
  }
  for (Component* c : open)
    c->Fail(c->line, "BEGIN:" + c->name + " has no END:" + c->name);
  return top;
}

// The first problem in `c` or anything inside it.
const Component* Failed(const Component& c) {
  if (!c.error.empty()) return &c;
  for (const auto& child : c.children)
    if (const Component* f = Failed(*child)) return f;
  return nullptr;
}

// ---- values ---------------------------------------------------------------

// Undoes a value's escapes: "\;", "\\" and "\," always (vCard 2.1 knows
// only the first two, but writers of it use the third as well), "\n"
// where the document's version has it; any other backslash stays.  With
// `structured`, unescaped ";" separate components.
std::vector<std::string> Unescape(const ContentLine& l, bool structured) {
  std::vector<std::string> out(1);
  const std::string& v = l.value;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      const char next = v[i + 1];
      if (next == ';' || next == '\\' || next == ',') {
        out.back().push_back(next);
        ++i;
        continue;
      }
      if (l.syntax == Syntax::Rfc2425 && (next == 'n' || next == 'N')) {
        out.back() += "\r\n";
        ++i;
        continue;
      }
    }
    if (c == ';' && structured) out.emplace_back();
    else out.back().push_back(c);
  }
  return out;
}

// A text as a record component: "\" and ";" escaped, every line break
// (CR LF, LF or CR) as "=0D=0A".
std::string RecordComponent(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\r' || c == '\n') {
      out += "=0D=0A";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string RecordValue(const std::vector<std::string>& components) {
  std::string out;
  for (size_t i = 0; i < components.size(); ++i) out += (i ? ";" : "") + RecordComponent(components[i]);
  return out;
}

std::string RecordText(const ContentLine& l) { return RecordValue({Unescape(l, false)[0]}); }

// Copies into a record field, cut at a character boundary.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  size_t n = std::min(text.size(), N - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

bool Has(const std::vector<std::string>& words, const char* word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string JoinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (const std::string& t : types) out += (out.empty() ? "" : ";") + t;
  return out;
}

// ---- dates ----------------------------------------------------------------

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool hasTime = false, utc = false;
};

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0);
}

long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void CivilFromDays(long long z, Stamp& s) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  s.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  s.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  s.year = static_cast<int>(yoe + era * 400 + (s.month <= 2));
}

long long Seconds(const Stamp& s) {
  return DaysFromCivil(s.year, s.month, s.day) * 86400 + s.hour * 3600 + s.minute * 60 + s.second;
}

void ShiftBy(Stamp& s, long long seconds) {
  long long total = Seconds(s) - seconds;
  long long days = total / 86400, rest = total % 86400;
  if (rest < 0) rest += 86400, --days;
  CivilFromDays(days, s);
  s.hour = static_cast<int>(rest / 3600);
  s.minute = static_cast<int>(rest / 60 % 60);
  s.second = static_cast<int>(rest % 60);
}

// Reads exactly `n` digits.
bool Digits(const std::string& t, size_t& at, size_t n, int& out) {
  if (t.size() - at < n) return false;
  out = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = t[at + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += n;
  return true;
}

// A UTC offset "+HH[:]MM" (also "+HH"): seconds east of UTC.
bool ReadOffset(const std::string& t, size_t& at, long long& seconds) {
  if (at >= t.size() || (t[at] != '+' && t[at] != '-')) return false;
  const int sign = t[at++] == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  if (!Digits(t, at, 2, hours) || hours > 14) return false;
  if (at < t.size() && t[at] == ':') ++at;
  if (at < t.size() && !Digits(t, at, 2, minutes)) return false;
  if (minutes > 59) return false;
  seconds = sign * (hours * 3600LL + minutes * 60LL);
  return true;
}

// ISO 8601 in the basic or extended form, as the formats write it:
// 20020619, 2002-06-19, 20020619T162118, 20020619T162118Z,
// 2002-06-19T16:21:18+02:00 (an offset is turned into UTC).
bool ParseStamp(const std::string& text, Stamp& s) {
  const std::string t = Trimmed(text);
  size_t at = 0;
  if (!Digits(t, at, 4, s.year)) return false;
  const bool extended = at < t.size() && t[at] == '-';
  if (extended) ++at;
  if (!Digits(t, at, 2, s.month)) return false;
  if (extended && (at >= t.size() || t[at++] != '-')) return false;
  if (!Digits(t, at, 2, s.day)) return false;
  if (at < t.size()) {
    if (t[at] != 'T' && t[at] != 't') return false;
    ++at;
    s.hasTime = true;
    if (!Digits(t, at, 2, s.hour)) return false;
    if (at < t.size() && t[at] == ':') ++at;
    if (!Digits(t, at, 2, s.minute)) return false;
    if (at < t.size() && t[at] == ':') ++at;
    if (!Digits(t, at, 2, s.second)) return false;
    if (at < t.size() && (t[at] == '.' || t[at] == ','))
      for (++at; at < t.size() && t[at] >= '0' && t[at] <= '9';) ++at;  // fractions of a second
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
      s.utc = true;
      ++at;
    } else if (at < t.size()) {
      long long offset = 0;
      if (!ReadOffset(t, at, offset)) return false;
      if (s.second == 60) s.second = 59;
      ShiftBy(s, offset);
      s.utc = true;
    }
  }
  if (at != t.size()) return false;
  if (s.second == 60) s.second = 59;  // a leap second
  return s.year >= 1601 && s.month >= 1 && s.month <= 12 && s.day >= 1 && s.day <= DaysInMonth(s.year, s.month) &&
         s.hour <= 23 && s.minute <= 59 && s.second <= 59;
}

std::string StampText(const Stamp& s) {
  char text[32];
  if (!s.hasTime) std::snprintf(text, sizeof text, "%04d%02d%02d", s.year, s.month, s.day);
  else
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", s.year, s.month, s.day, s.hour, s.minute,
                  s.second, s.utc ? "Z" : "");
  return text;
}

// Seconds since 1601 in UTC, floating times taken as local time as the
// library takes them.
long long UtcSeconds(const Stamp& s) {
  if (s.utc) return Seconds(s);
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(s.year);
  local.wMonth = static_cast<WORD>(s.month);
  local.wDay = static_cast<WORD>(s.day);
  local.wHour = static_cast<WORD>(s.hour);
  local.wMinute = static_cast<WORD>(s.minute);
  local.wSecond = static_cast<WORD>(s.second);
  FILETIME localFile, utcFile;
  SYSTEMTIME utc;
  if (!SystemTimeToFileTime(&local, &localFile) || !LocalFileTimeToFileTime(&localFile, &utcFile) ||
      !FileTimeToSystemTime(&utcFile, &utc))
    return Seconds(s);
  Stamp u{utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, true, true};
  return Seconds(u);
}

bool IsUtcZone(const std::string& zone) {
  const std::string z = Upper(zone);
  return z == "UTC" || z == "GMT" || z == "Z" || z == "ETC/UTC" || z == "ETC/GMT" || z == "UT";
}

struct DateContext {
  bool hasOffset = false;  // vCalendar 1.0 TZ: floating times are at this offset
  long long offset = 0;
};

// A date property in the record's form, or false with the reason.
bool ReadDate(const ContentLine& l, const DateContext& context, Stamp& s, std::string& why) {
  if (!ParseStamp(l.value, s)) {
    why = l.name + " '" + Trimmed(l.value) + "' is not a date";
    return false;
  }
  const std::string zone = l.Param("TZID");
  if (!zone.empty() && !s.utc && s.hasTime) {
    if (!IsUtcZone(zone)) {
      why = l.name + " is in the time zone '" + zone + "', which is not known here (use UTC or floating times)";
      return false;
    }
    s.utc = true;
  } else if (context.hasOffset && s.hasTime && !s.utc) {
    ShiftBy(s, context.offset);
    s.utc = true;
  }
  return true;
}

// ---- contacts -------------------------------------------------------------

// The record's telephone type text for a TEL's types, or "" when the store
// has no field for it.  A number without HOME or WORK counts as the main
// (home) one; a kind of line the store has no field for (car, ISDN, modem,
// video ...) is kept in the note instead.
std::string PhoneType(const std::vector<std::string>& types) {
  if (Has(types, "CELL") || Has(types, "MOBILE")) return "CELL";
  if (Has(types, "PAGER")) return "PAGER";
  const char* where = Has(types, "WORK") ? "WORK" : "HOME";
  if (Has(types, "FAX")) return std::string(where) + ";FAX";
  static const char* const kNoField[] = {"CAR", "ISDN", "MODEM", "BBS", "VIDEO", "PCS", "TEXT", "TEXTPHONE"};
  const bool voice = Has(types, "VOICE");
  for (const char* kind : kNoField)
    if (Has(types, kind) && !voice) return {};
  return std::string(where) + ";VOICE";
}

struct ContactReader {
  tOSIF_Contact& r;
  std::string note;                  // NOTE, and the lines kept for it
  std::vector<std::string> kept;     // properties the store has no field for
  std::vector<std::string> telTypes; // type texts already taken
  size_t adr = 0, tel = 0, email = 0;

  void Keep(const ContentLine& l, const std::vector<std::string>& types) {
    std::string text = l.name;
    if (!types.empty()) text += ";" + JoinTypes(types);
    kept.push_back(text + ":" + Unescape(l, false)[0]);
  }

  bool Read(const ContentLine& l, std::string& why) {
    const std::string& n = l.name;
    if (n == "N") {
      std::vector<std::string> parts = Unescape(l, true);
      parts.resize(5);
      Put(r.n, RecordValue(parts));
    } else if (n == "FN") {
      Put(r.fn, RecordText(l));
    } else if (n == "BDAY") {
      Stamp s;
      if (!ParseStamp(l.value, s)) {
        why = "BDAY '" + Trimmed(l.value) + "' is not a date";
        return false;
      }
      s.hasTime = false;
      Put(r.bday, StampText(s));
    } else if (n == "ADR") {
      std::vector<std::string> types = l.Types();
      if (!Has(types, "HOME") && !Has(types, "WORK")) types.push_back("WORK");  // the default type
      if (adr == 6) {
        Keep(l, l.Types());
        return true;
      }
      std::vector<std::string> parts = Unescape(l, true);
      parts.resize(7);
      Put(r.adr[adr].value, RecordValue(parts));
      Put(r.adr[adr++].type, JoinTypes(types));
    } else if (n == "ORG") {
      // The store keeps a company and one department: further units join
      // the department.
      std::vector<std::string> parts = Unescape(l, true);
      for (size_t i = 2; i < parts.size(); ++i) parts[1] += ", " + parts[i];
      if (parts.size() > 2) parts.resize(2);
      Put(r.org, RecordValue(parts));
    } else if (n == "TITLE") {
      Put(r.title, RecordText(l));
    } else if (n == "TEL") {
      const std::string type = PhoneType(l.Types());
      if (type.empty() || tel == 12 || std::find(telTypes.begin(), telTypes.end(), type) != telTypes.end()) {
        Keep(l, l.Types());
        return true;
      }
      telTypes.push_back(type);
      Put(r.tel[tel].value, RecordText(l));
      Put(r.tel[tel++].type, type);
    } else if (n == "URL") {
      Put(r.url, RecordText(l));
    } else if (n == "EMAIL") {
      if (email == 12) {
        Keep(l, l.Types());
        return true;
      }
      std::vector<std::string> types = l.Types();
      if (!Has(types, "INTERNET")) types.insert(types.begin(), "INTERNET");
      Put(r.email[email].value, RecordText(l));
      Put(r.email[email++].type, JoinTypes(types));
    } else if (n == "NOTE") {
      note += (note.empty() ? "" : "\r\n") + Unescape(l, false)[0];
    }
    return true;
  }

  void Finish() {
    r.kind = OSIF_OBJ_CONTACT;
    Put(r.version, "2.1");
    for (const std::string& k : kept) note += (note.empty() ? "" : "\r\n") + k;
    Put(r.note, RecordComponent(note));
    if (std::strstr(r.note, "=0D=0A")) Put(r.noteParam, "ENCODING=QUOTED-PRINTABLE");
  }
};

bool ReadContact(const Component& c, tOSIF_Contact& r, size_t& line, std::string& why) {
  ContactReader reader{r, {}, {}, {}};
  for (const ContentLine* l : c.lines)
    if (!reader.Read(*l, why)) {
      line = l->line;
      return false;
    }
  reader.Finish();
  return true;
}

// ---- calendars ------------------------------------------------------------

std::string StatusText(const std::string& value) {
  std::string status = Upper(Trimmed(value));
  std::replace(status.begin(), status.end(), '-', ' ');  // iCalendar's NEEDS-ACTION
  return status;
}

bool ReadCalendarItem(const Component& c, const DateContext& context, tOSIF_Calendar& r, size_t& line,
                      std::string& why) {
  r.kind = OSIF_OBJ_CALENDAR;
  Put(r.version, "1.0");
  r.entryKind = c.name == "VEVENT" ? OSIF_CAL_EVENT : OSIF_CAL_TODO;
  std::string description;
  const ContentLine* start = nullptr;
  Stamp startStamp;
  for (const ContentLine* l : c.lines) {
    const std::string& n = l->name;
    line = l->line;
    if (n == "SUMMARY") Put(r.summary, RecordText(*l));
    else if (n == "DESCRIPTION") description += (description.empty() ? "" : "\r\n") + Unescape(*l, false)[0];
    else if (n == "LOCATION") Put(r.location, RecordText(*l));
    else if (n == "CATEGORIES") Put(r.categories, Upper(Trimmed(l->value)));
    else if (n == "PRIORITY") Put(r.priority, Trimmed(l->value));
    else if (n == "STATUS") Put(r.status, StatusText(l->value));
    else if (n == "DTSTART" || n == "DTEND" || n == "DUE" || n == "COMPLETED") {
      Stamp s;
      if (!ReadDate(*l, context, s, why)) return false;
      const std::string text = StampText(s);
      if (n == "DTSTART") {
        Put(r.dtstart, text);
        start = l;
        startStamp = s;
      } else if (n == "DTEND") {
        Put(r.dtend, text);
      } else if (n == "DUE") {
        Put(r.due, text);
      } else {
        Put(r.completed, text);
      }
    }
  }
  // An end (or due date) before the start is not a time span.
  if (start) {
    for (const ContentLine* l : c.lines) {
      if (l->name != (r.entryKind == OSIF_CAL_EVENT ? "DTEND" : "DUE")) continue;
      Stamp end;
      ReadDate(*l, context, end, why);
      if (UtcSeconds(end) < UtcSeconds(startStamp)) {
        line = l->line;
        why = l->name + " " + StampText(end) + " is before DTSTART " + StampText(startStamp);
        return false;
      }
    }
  }
  Put(r.description, RecordComponent(description));
  if (std::strstr(r.description, "=0D=0A")) Put(r.descriptionParam, "ENCODING=QUOTED-PRINTABLE");
  return true;
}

// ---- messages -------------------------------------------------------------

const Component* FindBody(const Component& c) {
  if (c.name == "VBODY") return &c;
  for (const auto& child : c.children)
    if (const Component* b = FindBody(*child)) return b;
  return nullptr;
}

bool ReadMessage(const Component& c, tOSIF_Message& r, size_t& line, std::string& why) {
  r.kind = OSIF_OBJ_MESSAGE;
  Put(r.version, "1.1");
  for (const ContentLine* l : c.lines) {
    if (l->name == "X-IRMC-STATUS") Put(r.status, Trimmed(l->value));
    else if (l->name == "X-IRMC-BOX") Put(r.folder, Trimmed(l->value));
    else if (l->name == "X-IRMC-TYPE") Put(r.messageType, Trimmed(l->value));
  }
  const Component* bodyPart = FindBody(c);
  if (!bodyPart) {
    line = c.line;
    why = "the message has no VBODY";
    return false;
  }
  std::string body;
  bool headers = true, firstLine = true;
  for (const ContentLine* l : bodyPart->lines) {
    const std::string& text = l->value;
    if (headers) {
      if (text.empty()) {
        headers = false;
        continue;
      }
      const size_t colon = text.find(':');
      const std::string name = Upper(Trimmed(text.substr(0, colon)));
      const std::string value = colon == std::string::npos ? "" : Trimmed(text.substr(colon + 1));
      if (name == "DATE") Put(r.date, value);
      else if (name == "FROM") Put(r.sender, value);
      else if (name == "TO") Put(r.to, value);
      else if (name == "CC") Put(r.cc, value);
      else if (name == "SUBJECT") Put(r.subject, value);
      continue;
    }
    if (!firstLine) body += "\n";
    body += text == "/END:VBODY" ? "END:VBODY" : text;
    firstLine = false;
  }
  r.body = static_cast<char*>(std::malloc(body.size() + 1));
  if (!r.body) {
    line = bodyPart->line;
    why = "out of memory for the message body";
    return false;
  }
  std::memcpy(r.body, body.c_str(), body.size() + 1);
  return true;
}

const char* DocumentName(tOSIF_STOREID store) {
  switch (store) {
    case OSIF_STORE_PB: return "VCARD";
    case OSIF_STORE_CAL: return "VCALENDAR";
    default: return "VMSG";
  }
}

ReadDocument Refused(size_t line, std::string why) {
  ReadDocument d;
  d.line = line;
  d.error = std::move(why);
  return d;
}

// The records of one top-level component, or its refusals.
void ReadTopLevel(tOSIF_STOREID store, const Component& c, std::vector<ReadDocument>& out) {
  const std::string wanted = DocumentName(store);
  if (c.name != wanted) {
    out.push_back(Refused(c.line, "a " + c.name + " where a " + wanted + " document belongs"));
    return;
  }
  if (store != OSIF_STORE_CAL) {
    if (const Component* f = Failed(c)) {
      out.push_back(Refused(f->errorLine, f->error));
      return;
    }
    ReadDocument d;
    d.record.emplace(store);
    d.line = c.line;
    const bool ok = store == OSIF_STORE_PB ? ReadContact(c, d.record->Contact(), d.line, d.error)
                                           : ReadMessage(c, d.record->Message(), d.line, d.error);
    if (!ok) d.record.reset();
    out.push_back(std::move(d));
    return;
  }
  // A calendar: its own problems refuse all of it, an item's only that item.
  if (!c.error.empty()) {
    out.push_back(Refused(c.errorLine, c.error));
    return;
  }
  DateContext context;
  for (const ContentLine* l : c.lines) {
    if (l->name != "TZ") continue;
    size_t at = 0;
    const std::string value = Trimmed(l->value);
    if (!ReadOffset(value, at, context.offset) || at != value.size()) {
      out.push_back(Refused(l->line, "TZ '" + value + "' is not a UTC offset"));
      return;
    }
    context.hasOffset = true;
  }
  const size_t before = out.size();
  for (const auto& item : c.children) {
    if (item->name == "VTIMEZONE") continue;
    if (item->name != "VEVENT" && item->name != "VTODO") {
      out.push_back(Refused(item->line, "a " + item->name + " cannot be stored (only VEVENT and VTODO)"));
      continue;
    }
    if (const Component* f = Failed(*item)) {
      out.push_back(Refused(f->errorLine, f->error));
      continue;
    }
    ReadDocument d;
    d.record.emplace(store);
    d.line = item->line;
    if (!ReadCalendarItem(*item, context, d.record->Calendar(), d.line, d.error)) d.record.reset();
    else d.line = item->line;
    out.push_back(std::move(d));
  }
  if (out.size() == before) out.push_back(Refused(c.line, "the VCALENDAR holds no VEVENT or VTODO"));
}

}  // namespace

std::vector<ReadDocument> ReadDocuments(tOSIF_STOREID store, std::string_view text) {
  const std::vector<ContentLine> lines = ReadContentLines(text);
  std::vector<Problem> outside;
  const auto top = Components(lines, outside);
  std::vector<ReadDocument> out;
  // In file order: documents and the stray lines between them.
  size_t p = 0;
  for (const auto& c : top) {
    for (; p < outside.size() && outside[p].line < c->line; ++p) out.push_back(Refused(outside[p].line, outside[p].reason));
    ReadTopLevel(store, *c, out);
  }
  for (; p < outside.size(); ++p) out.push_back(Refused(outside[p].line, outside[p].reason));
  if (out.empty())
    out.push_back(Refused(1, std::string(text.empty() ? "the file is empty" : "the file holds no document") +
                                 " (BEGIN:" + DocumentName(store) + " ... END:" + DocumentName(store) + ")"));
  return out;
}

}  // namespace notessync
