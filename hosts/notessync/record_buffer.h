// A zero-filled object record of one store, owned here with the message
// body that may hang from it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "osif.h"

namespace notessync {

class RecordBuffer {
 public:
  explicit RecordBuffer(tOSIF_STOREID store)
      : store_(store), bytes_(std::make_unique<unsigned char[]>(Size(store))) {
    std::memset(bytes_.get(), 0, Size(store));
  }
  ~RecordBuffer() { FreeBody(); }
  RecordBuffer(RecordBuffer&&) = default;
  RecordBuffer& operator=(RecordBuffer&& other) {
    FreeBody();
    store_ = other.store_;
    bytes_ = std::move(other.bytes_);
    return *this;
  }

  static size_t Size(tOSIF_STOREID store) {
    switch (store) {
      case OSIF_STORE_PB: return sizeof(tOSIF_Contact);
      case OSIF_STORE_CAL: return sizeof(tOSIF_Calendar);
      default: return sizeof(tOSIF_Message);
    }
  }
  // Zero-fills the record for the next fill; the body pointer survives,
  // since the library frees it on that fill.
  void Clear() {
    char* body = IsMessage() ? Message().body : nullptr;
    std::memset(bytes_.get(), 0, Size(store_));
    if (IsMessage()) Message().body = body;
  }

  tOSIF_STOREID Store() const { return store_; }
  bool IsMessage() const { return store_ >= OSIF_STORE_MSG_IN; }
  tpOSIF_Object Object() { return reinterpret_cast<tpOSIF_Object>(bytes_.get()); }
  tOSIF_Contact& Contact() { return *reinterpret_cast<tOSIF_Contact*>(bytes_.get()); }
  tOSIF_Calendar& Calendar() { return *reinterpret_cast<tOSIF_Calendar*>(bytes_.get()); }
  tOSIF_Message& Message() { return *reinterpret_cast<tOSIF_Message*>(bytes_.get()); }

 private:
  void FreeBody() {
    if (bytes_ && IsMessage()) {
      std::free(Message().body);
      Message().body = nullptr;
    }
  }
  tOSIF_STOREID store_;
  std::unique_ptr<unsigned char[]> bytes_;
};

}  // namespace notessync
