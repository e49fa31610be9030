// Encoding and decoding of OBEX packets and headers.
#include "obex.h"

namespace btworld::obex {

const Header* Packet::Find(uint8_t id) const {
  for (const Header& h : headers)
    if (h.id == id) return &h;
  return nullptr;
}

std::optional<uint32_t> Packet::U32(uint8_t id) const {
  const Header* h = Find(id);
  if (!h || h->value.size() != 4) return std::nullopt;
  return GetBe32(h->value, 0);
}

std::optional<std::u16string> Packet::Text(uint8_t id) const {
  const Header* h = Find(id);
  if (!h || h->value.size() % 2) return std::nullopt;
  std::u16string s;
  for (size_t i = 0; i + 1 < h->value.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(GetBe16(h->value, i));
    if (c == 0) break;
    s += c;
  }
  return s;
}

void Packet::AddText(uint8_t id, const std::u16string& text) {
  Header h{id, {}};
  if (!text.empty()) {
    for (char16_t c : text) PutBe16(h.value, c);
    PutBe16(h.value, 0);
  }
  headers.push_back(std::move(h));
}

void Packet::AddBytes(uint8_t id, ByteView bytes) { headers.push_back({id, Bytes(bytes.begin(), bytes.end())}); }

void Packet::AddU32(uint8_t id, uint32_t v) {
  Header h{id, {}};
  PutBe32(h.value, v);
  headers.push_back(std::move(h));
}

namespace {

bool IsSetPath(uint8_t code) { return code == kSetPath; }

}  // namespace

Bytes Encode(const Packet& p, bool connectFields) {
  Bytes out{p.code, 0, 0};
  if (connectFields) {
    out.push_back(p.version);
    out.push_back(p.flags);
    PutBe16(out, p.maxPacket);
  } else if (IsSetPath(p.code)) {
    out.push_back(p.setPathFlags);
    out.push_back(0);
  }
  for (const Header& h : p.headers) {
    out.push_back(h.id);
    switch (h.id & 0xC0) {
      case 0x00:
      case 0x40:
        PutBe16(out, static_cast<uint16_t>(h.value.size() + 3));
        PutBytes(out, h.value);
        break;
      case 0x80:
        out.push_back(h.value.empty() ? 0 : h.value[0]);
        break;
      default:
        for (size_t i = 0; i < 4; ++i) out.push_back(i < h.value.size() ? h.value[i] : 0);
        break;
    }
  }
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  out[2] = static_cast<uint8_t>(out.size());
  return out;
}

size_t EncodedSize(const Packet& p, bool connectFields) { return Encode(p, connectFields).size(); }

std::optional<Packet> Decode(ByteView b, bool connectFields) {
  if (b.size() < 3 || GetBe16(b, 1) != b.size()) return std::nullopt;
  Packet p;
  p.code = b[0];
  size_t at = 3;
  if (connectFields) {
    if (b.size() < 7) return std::nullopt;
    p.version = b[3];
    p.flags = b[4];
    p.maxPacket = GetBe16(b, 5);
    at = 7;
  } else if (IsSetPath(p.code)) {
    if (b.size() < 5) return std::nullopt;
    p.setPathFlags = b[3];
    at = 5;
  }
  while (at < b.size()) {
    Header h{b[at++], {}};
    size_t n = 0;
    switch (h.id & 0xC0) {
      case 0x00:
      case 0x40:
        if (b.size() - at < 2) return std::nullopt;
        n = GetBe16(b, at);
        if (n < 3 || b.size() - at + 1 < n) return std::nullopt;
        at += 2;
        n -= 3;
        break;
      case 0x80:
        n = 1;
        break;
      default:
        n = 4;
        break;
    }
    if (b.size() - at < n) return std::nullopt;
    h.value.assign(b.begin() + at, b.begin() + at + n);
    at += n;
    p.headers.push_back(std::move(h));
  }
  return p;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else if ((c >> 3) == 30) cp = c & 0x07, n = 4;
    else cp = 0xFFFD, n = 1;
    if (i + n > s.size()) {
      cp = 0xFFFD;
      n = s.size() - i;
    } else {
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace btworld::obex
