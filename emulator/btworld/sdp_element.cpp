// Encoding and decoding of SDP data elements.
#include "sdp_element.h"

#include <algorithm>

namespace btworld::sdp {
namespace {

constexpr int kMaxDepth = 32;
constexpr size_t kFixedSizes[] = {1, 2, 4, 8, 16};

bool FixedSizeType(Type t) { return t == Type::uint || t == Type::sint || t == Type::uuid || t == Type::boolean; }

Element Leaf(Type t, Bytes value) {
  Element e;
  e.type = t;
  e.value = std::move(value);
  return e;
}

Bytes BigEndian(uint64_t v, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[size - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

void EncodeInto(const Element& e, Bytes& out) {
  const uint8_t typeBits = static_cast<uint8_t>(static_cast<uint8_t>(e.type) << 3);
  if (e.type == Type::nil) {
    out.push_back(0);
    return;
  }
  if (FixedSizeType(e.type)) {
    const size_t* it = std::find(std::begin(kFixedSizes), std::end(kFixedSizes), e.value.size());
    out.push_back(static_cast<uint8_t>(typeBits | (it - std::begin(kFixedSizes))));
    PutBytes(out, e.value);
    return;
  }
  Bytes content;
  if (e.IsContainer()) {
    for (const Element& c : e.children) EncodeInto(c, content);
  } else {
    content = e.value;
  }
  int index = e.sizeIndex;
  const size_t n = content.size();
  const int smallest = n <= 0xFF ? 5 : n <= 0xFFFF ? 6 : 7;
  if (index < smallest || index > 7) index = smallest;
  out.push_back(static_cast<uint8_t>(typeBits | index));
  if (index == 5) out.push_back(static_cast<uint8_t>(n));
  if (index == 6) PutBe16(out, static_cast<uint16_t>(n));
  if (index == 7) PutBe32(out, static_cast<uint32_t>(n));
  PutBytes(out, content);
}

std::optional<Element> DecodeAt(ByteView b, size_t* consumed, int depth) {
  if (b.empty() || depth > kMaxDepth) return std::nullopt;
  const uint8_t header = b[0];
  const uint8_t typeValue = header >> 3;
  const int index = header & 7;
  if (typeValue > static_cast<uint8_t>(Type::url)) return std::nullopt;
  Element e;
  e.type = static_cast<Type>(typeValue);
  e.sizeIndex = index;
  size_t size = 0, at = 1;
  if (e.type == Type::nil) {
    if (index != 0) return std::nullopt;
    *consumed = 1;
    e.sizeIndex = -1;
    return e;
  }
  if (FixedSizeType(e.type)) {
    if (index > 4) return std::nullopt;
    size = kFixedSizes[index];
    if (e.type == Type::uuid && size != 2 && size != 4 && size != 16) return std::nullopt;
    if (e.type == Type::boolean && size != 1) return std::nullopt;
    e.sizeIndex = -1;
  } else {
    if (index < 5) return std::nullopt;
    const size_t lengthBytes = index == 5 ? 1 : index == 6 ? 2 : 4;
    if (b.size() < 1 + lengthBytes) return std::nullopt;
    size = index == 5 ? b[1] : index == 6 ? GetBe16(b, 1) : GetBe32(b, 1);
    at += lengthBytes;
  }
  if (b.size() - at < size) return std::nullopt;
  ByteView content = b.subspan(at, size);
  if (e.IsContainer()) {
    size_t pos = 0;
    while (pos < content.size()) {
      size_t used = 0;
      auto child = DecodeAt(content.subspan(pos), &used, depth + 1);
      if (!child) return std::nullopt;
      e.children.push_back(std::move(*child));
      pos += used;
    }
  } else {
    e.value.assign(content.begin(), content.end());
  }
  *consumed = at + size;
  return e;
}

}  // namespace

uint64_t Element::AsUint() const {
  uint64_t v = 0;
  const size_t start = value.size() > 8 ? value.size() - 8 : 0;
  for (size_t i = start; i < value.size(); ++i) v = v << 8 | value[i];
  return v;
}

std::optional<Uuid> Element::AsUuid() const {
  if (type != Type::uuid) return std::nullopt;
  if (value.size() == 16) {
    Uuid u;
    std::copy(value.begin(), value.end(), u.begin());
    return u;
  }
  uint32_t v = 0;
  for (uint8_t byte : value) v = v << 8 | byte;
  return BaseUuid(v);
}

Element Nil() { return Element{}; }
Element Uint8(uint8_t v) { return Leaf(Type::uint, BigEndian(v, 1)); }
Element Uint16(uint16_t v) { return Leaf(Type::uint, BigEndian(v, 2)); }
Element Uint32(uint32_t v) { return Leaf(Type::uint, BigEndian(v, 4)); }
Element Uint64(uint64_t v) { return Leaf(Type::uint, BigEndian(v, 8)); }
Element Sint8(int8_t v) { return Leaf(Type::sint, BigEndian(static_cast<uint8_t>(v), 1)); }
Element Sint16(int16_t v) { return Leaf(Type::sint, BigEndian(static_cast<uint16_t>(v), 2)); }
Element Sint32(int32_t v) { return Leaf(Type::sint, BigEndian(static_cast<uint32_t>(v), 4)); }
Element Uuid16(uint16_t v) { return Leaf(Type::uuid, BigEndian(v, 2)); }
Element Uuid32(uint32_t v) { return Leaf(Type::uuid, BigEndian(v, 4)); }
Element Uuid128(const Uuid& v) { return Leaf(Type::uuid, Bytes(v.begin(), v.end())); }
Element Text(std::string_view s) { return Leaf(Type::text, Bytes(s.begin(), s.end())); }
Element Url(std::string_view s) { return Leaf(Type::url, Bytes(s.begin(), s.end())); }
Element Bool(bool v) { return Leaf(Type::boolean, Bytes{static_cast<uint8_t>(v ? 1 : 0)}); }

Element Seq(std::vector<Element> children) {
  Element e;
  e.type = Type::sequence;
  e.children = std::move(children);
  return e;
}

Element Alt(std::vector<Element> children) {
  Element e;
  e.type = Type::alternative;
  e.children = std::move(children);
  return e;
}

Bytes Encode(const Element& e) {
  Bytes out;
  EncodeInto(e, out);
  return out;
}

std::optional<Element> Decode(ByteView bytes, size_t* consumed) {
  size_t used = 0;
  auto e = DecodeAt(bytes, &used, 0);
  if (e && consumed) *consumed = used;
  return e;
}

std::optional<Element> DecodeAll(ByteView bytes) {
  size_t used = 0;
  auto e = DecodeAt(bytes, &used, 0);
  if (!e || used != bytes.size()) return std::nullopt;
  return e;
}

std::optional<std::vector<Element>> DecodeList(ByteView bytes) {
  std::vector<Element> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t used = 0;
    auto e = DecodeAt(bytes.subspan(pos), &used, 1);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
    pos += used;
  }
  return out;
}

bool ContainsUuid(const Element& e, const Uuid& uuid) {
  if (auto u = e.AsUuid()) return *u == uuid;
  for (const Element& c : e.children)
    if (ContainsUuid(c, uuid)) return true;
  return false;
}

}  // namespace btworld::sdp
