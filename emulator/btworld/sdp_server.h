// A device's SDP server: its records and the answers to the three
// requests (service search, service attribute, service search attribute),
// with continuation state when an answer does not fit one response.
#pragma once

#include <functional>

#include "sdp_pdu.h"
#include "sdp_record.h"

namespace btworld::sdp {

class SdpServer {
 public:
  // Adds a record; a zero handle is given the next free one.  Returns it.
  uint32_t Add(Record record);
  bool Remove(uint32_t handle);
  Record* Find(uint32_t handle);
  const std::map<uint32_t, Record>& Records() const { return records_; }

  // The response PDU to a request PDU, each response at most `mtu` bytes.
  Bytes Handle(ByteView request, uint16_t mtu) const;
  static Bytes Error(uint16_t transaction, uint16_t code);

 private:
  std::map<uint32_t, Record> records_;
  uint32_t nextHandle_ = 0x00010000;
};

}  // namespace btworld::sdp
