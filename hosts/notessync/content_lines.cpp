// Content lines: physical lines, unfolding, parameters, transfer encodings
// and charsets.
#include "content_lines.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

namespace notessync {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct PhysicalLine {
  size_t number;
  std::string_view text;
};

std::vector<PhysicalLine> PhysicalLines(std::string_view text) {
  std::vector<PhysicalLine> lines;
  size_t start = 0, number = 1;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({number++, line});
    start = end + 1;
  }
  return lines;
}

bool IsContinuation(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// The colon that ends the name and parameters (not one inside a quoted
// parameter value), or npos.
size_t ValueColon(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

// Splits "group.NAME;P=V;WORD" into the line's name and parameters.
void ReadHead(std::string_view head, ContentLine& out) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (char c : head) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  std::string name = Trimmed(parts[0]);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  out.name = Upper(name);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string p = Trimmed(parts[i]);
    if (p.empty()) continue;
    const size_t equals = p.find('=');
    if (equals != std::string::npos) {
      std::string value = Trimmed(std::string_view(p).substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      out.params.emplace_back(Upper(Trimmed(std::string_view(p).substr(0, equals))), value);
      continue;
    }
    // vCard 2.1 lets the value of TYPE, ENCODING and VALUE stand alone.
    const std::string word = Upper(p);
    if (word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "8BIT" || word == "7BIT")
      out.params.emplace_back("ENCODING", word);
    else if (word == "INLINE" || word == "URL" || word == "CONTENT-ID" || word == "CID")
      out.params.emplace_back("VALUE", word);
    else
      out.params.emplace_back("TYPE", p);
  }
}

// Transfer decoding, charset conversion and the text checks.
void DecodeValue(ContentLine& line) {
  // Parameter words can reach the record (a phone type kept in the note),
  // so they must be text as much as the value.
  for (const auto& [name, value] : line.params) {
    if (!IsUtf8(name) || !IsUtf8(value)) {
      line.error = "invalid UTF-8 in a parameter";
      return;
    }
  }
  const std::string encoding = Upper(line.Param("ENCODING"));
  bool binary = false;
  if (encoding == "QUOTED-PRINTABLE") {
    line.value = DecodeQuotedPrintable(line.value);
  } else if (encoding == "BASE64" || encoding == "B") {
    std::string decoded;
    if (!DecodeBase64(line.value, decoded)) {
      line.error = "the value is not base64";
      return;
    }
    line.value = std::move(decoded);
    // Only the media properties hold bytes; base64 text is still text.
    binary = line.name == "PHOTO" || line.name == "LOGO" || line.name == "SOUND" || line.name == "KEY";
  }
  if (line.value.find('\0') != std::string::npos) {
    line.error = "a NUL byte in the value";
    return;
  }
  const std::string charset = line.Param("CHARSET");
  if (!charset.empty() && Upper(charset) != "UTF-8" && Upper(charset) != "US-ASCII") {
    std::string converted;
    switch (ToUtf8(charset, line.value, converted)) {
      case Conversion::Ok: line.value = std::move(converted); return;
      case Conversion::UnknownCharset: line.error = "unknown charset '" + charset + "'"; return;
      case Conversion::NotInCharset: line.error = "the value is not " + charset + " text"; return;
    }
  }
  if (!binary && !IsUtf8(line.value)) line.error = "invalid UTF-8 in the value";
}

Syntax SyntaxOfVersion(const std::string& version) {
  return version == "3.0" || version == "2.0" || version == "4.0" ? Syntax::Rfc2425 : Syntax::Versit;
}

}  // namespace

std::string ContentLine::Param(const std::string& wanted) const {
  const std::string upper = Upper(wanted);
  for (const auto& [name, value] : params)
    if (name == upper) return value;
  return {};
}

std::vector<std::string> ContentLine::Types() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : params) {
    if (name != "TYPE") continue;
    size_t start = 0;
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      if (std::string word = Upper(Trimmed(std::string_view(value).substr(start, comma - start))); !word.empty())
        out.push_back(std::move(word));
      start = comma + 1;
    }
  }
  return out;
}

std::vector<ContentLine> ReadContentLines(std::string_view text) {
  std::vector<ContentLine> out;
  const std::vector<PhysicalLine> lines = PhysicalLines(text);
  // The syntax of each open component; a component inherits its parent's
  // until its own VERSION line says otherwise.
  std::vector<Syntax> open;
  bool inBody = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PhysicalLine& first = lines[i];
    const Syntax syntax = open.empty() ? Syntax::Versit : open.back();
    if (first.text.find('\0') != std::string_view::npos) {
      ContentLine bad;
      bad.line = first.number;
      bad.error = "a NUL byte in the line";
      out.push_back(std::move(bad));
      continue;
    }
    if (inBody) {
      ContentLine raw;
      raw.line = first.number;
      raw.syntax = syntax;
      if (Upper(Trimmed(first.text)) == "END:VBODY") {
        inBody = false;
        raw.name = "END";
        raw.value = "VBODY";
        if (!open.empty()) open.pop_back();
      } else {
        raw.value = std::string(first.text);
        if (!IsUtf8(raw.value)) raw.error = "invalid UTF-8 in the message body";
      }
      out.push_back(std::move(raw));
      continue;
    }
    if (Trimmed(first.text).empty()) continue;

    ContentLine line;
    line.line = first.number;
    line.syntax = syntax;
    auto unfold = [&](std::string& logical) {
      const std::string_view next = lines[++i].text;
      logical += syntax == Syntax::Rfc2425 ? next.substr(1) : next;
    };
    std::string logical(first.text);
    size_t colon;
    while ((colon = ValueColon(logical)) == std::string::npos && i + 1 < lines.size() && IsContinuation(lines[i + 1].text))
      unfold(logical);
    if (colon == std::string::npos || Trimmed(std::string_view(logical).substr(0, colon)).empty()) {
      line.error = "not a content line (NAME:value)";
      out.push_back(std::move(line));
      continue;
    }
    ReadHead(std::string_view(logical).substr(0, colon), line);
    line.value = logical.substr(colon + 1);
    if (Upper(line.Param("ENCODING")) == "QUOTED-PRINTABLE") {
      // A soft line break ("=" at the end) joins the next line as it is.
      while (!line.value.empty() && line.value.back() == '=' && i + 1 < lines.size()) {
        line.value.pop_back();
        line.value += lines[++i].text;
      }
    }
    while (i + 1 < lines.size() && IsContinuation(lines[i + 1].text)) unfold(line.value);
    if (line.value.find('\0') != std::string::npos) {
      line.error = "a NUL byte in the line";
    } else {
      DecodeValue(line);
    }
    if (line.error.empty()) {
      const std::string value = Upper(Trimmed(line.value));
      if (line.name == "BEGIN") {
        open.push_back(syntax);
        if (value == "VBODY") inBody = true;
      } else if (line.name == "END" && !open.empty()) {
        open.pop_back();
      } else if (line.name == "VERSION" && !open.empty()) {
        open.back() = SyntaxOfVersion(value);
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  unsigned bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      padding = true;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    else return false;
    if (padding) return false;  // data after the padding
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return false;
  if (count == 2) out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

Conversion ToUtf8(const std::string& charset, std::string_view text, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Conversion::UnknownCharset;
  out.clear();
  std::string input(text);
  char* in = input.data();
  size_t inLeft = input.size();
  Conversion result = Conversion::Ok;
  char buffer[1024];
  while (inLeft > 0) {
    char* to = buffer;
    size_t room = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &to, &room);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      result = Conversion::NotInCharset;
      break;
    }
  }
  if (result == Conversion::Ok) {
    char* to = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &to, &room) == static_cast<size_t>(-1)) result = Conversion::NotInCharset;
    out.append(buffer, static_cast<size_t>(to - buffer));
  }
  iconv_close(cd);
  // iconv passes some sequences this store refuses (UTF-8 "converted" from
  // UTF-8 keeps code points past U+10FFFF): what it gives must read back.
  if (result == Conversion::Ok && !IsUtf8(out)) result = Conversion::NotInCharset;
  return result;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (text.size() - i <= n) return false;  // cut short
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace notessync
