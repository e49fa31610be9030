// Control-protocol option lists (LCP and IPCP): a walk that never reads
// past the list, and a writer for replies that never writes past its room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace nemora {

struct CpOptionView {
  uint8_t type;
  std::span<const uint8_t> whole;  // type, length and value
  std::span<const uint8_t> value() const { return whole.subspan(2); }
};

// Calls `visit` for each option in turn.  False when an option's length is
// below 2 or runs past the end: then the whole list is malformed (the
// options before it were visited already).
template <typename Visit>
bool ForEachCpOption(std::span<const uint8_t> options, Visit&& visit) {
  size_t pos = 0;
  while (pos < options.size()) {
    if (options.size() - pos < 2) return false;
    const size_t length = options[pos + 1];
    if (length < 2 || length > options.size() - pos) return false;
    visit(CpOptionView{options[pos], options.subspan(pos, length)});
    pos += length;
  }
  return true;
}

// Whether a list walks cleanly to its end.
inline bool CpOptionsWellFormed(std::span<const uint8_t> options) {
  return ForEachCpOption(options, [](const CpOptionView&) {});
}

// A Configure-Ack repeats the request it acknowledges exactly; both
// packets start with the protocol field and have been length-checked.
inline bool CpAckMatchesRequest(const uint8_t* ack, const uint8_t* request) {
  const size_t length = static_cast<size_t>(ack[4] << 8 | ack[5]);
  return length == static_cast<size_t>(request[4] << 8 | request[5]) &&
         std::memcmp(ack + 6, request + 6, length - 4) == 0;
}

// Appends to a fixed area; what would not fit is left out and remembered.
class CpWriter {
 public:
  explicit CpWriter(std::span<uint8_t> room) : room_(room) {}
  // Appends whole or not at all.
  bool Put(std::span<const uint8_t> bytes) {
    if (bytes.size() > room_.size() - used_) {
      full_ = true;
      return false;
    }
    if (!bytes.empty()) std::memmove(room_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
  }
  size_t size() const { return used_; }
  bool full() const { return full_; }
  std::span<const uint8_t> written() const { return room_.first(used_); }

 private:
  std::span<uint8_t> room_;
  size_t used_ = 0;
  bool full_ = false;
};

}  // namespace nemora
