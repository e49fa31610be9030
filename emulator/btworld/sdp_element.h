// SDP data elements: the tree form of an attribute value and its encoding.
//
// A header byte holds the type (high five bits) and a size index (low
// three): 0..4 for fixed sizes of 1, 2, 4, 8 and 16 bytes, 5..7 for a data
// size that follows in 1, 2 or 4 bytes.  Decoding keeps the size index an
// element arrived with, so a decoded value encodes to the same bytes.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "types.h"

namespace btworld::sdp {

enum class Type : uint8_t {
  nil = 0,
  uint = 1,
  sint = 2,
  uuid = 3,
  text = 4,
  boolean = 5,
  sequence = 6,
  alternative = 7,
  url = 8,
};

struct Element {
  Type type = Type::nil;
  Bytes value;                    // leaves: integers big-endian, UUID bytes, text bytes
  std::vector<Element> children;  // sequences and alternatives
  int sizeIndex = -1;             // the size form to encode with; -1 the smallest that fits

  bool IsContainer() const { return type == Type::sequence || type == Type::alternative; }
  // Unsigned value of an integer or boolean of up to 8 bytes.
  uint64_t AsUint() const;
  // A UUID element as 128 bits.
  std::optional<Uuid> AsUuid() const;
  std::string AsText() const { return std::string(value.begin(), value.end()); }
  // Equal content; the size form is not compared.
  bool operator==(const Element& o) const { return type == o.type && value == o.value && children == o.children; }
};

Element Nil();
Element Uint8(uint8_t v);
Element Uint16(uint16_t v);
Element Uint32(uint32_t v);
Element Uint64(uint64_t v);
Element Sint8(int8_t v);
Element Sint16(int16_t v);
Element Sint32(int32_t v);
Element Uuid16(uint16_t v);
Element Uuid32(uint32_t v);
Element Uuid128(const Uuid& v);
Element Text(std::string_view s);
Element Url(std::string_view s);
Element Bool(bool v);
Element Seq(std::vector<Element> children);
Element Alt(std::vector<Element> children);

Bytes Encode(const Element& e);
// Decodes one element at the start of `bytes`; `consumed` receives its
// length.  Nothing for malformed input (bad size forms, lengths past the
// end, nesting deeper than 32).
std::optional<Element> Decode(ByteView bytes, size_t* consumed = nullptr);
// Decodes a whole byte string that must hold exactly one element.
std::optional<Element> DecodeAll(ByteView bytes);
// Decodes a run of elements filling `bytes` (the content of a sequence).
std::optional<std::vector<Element>> DecodeList(ByteView bytes);

// True when the element or anything inside it is this UUID.
bool ContainsUuid(const Element& e, const Uuid& uuid);

}  // namespace btworld::sdp
