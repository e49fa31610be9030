// One service search attribute query from the client side: the requests to
// send, the reassembly of the answer across continuation responses, and the
// records it yields.
#pragma once

#include <variant>

#include "sdp_pdu.h"
#include "sdp_record.h"

namespace btworld::sdp {

class SdpQuery {
 public:
  // Records matching every UUID of `pattern`, all attributes.
  explicit SdpQuery(std::vector<Uuid> pattern, uint16_t maxAttributeBytes = 0xFFFF);

  Bytes FirstRequest();

  struct Continue {
    Bytes request;
  };
  struct Done {
    std::vector<Record> records;
  };
  struct Failed {
    uint16_t error;  // the server's error code, or kErrInvalidSyntax for a garbled answer
  };
  using Outcome = std::variant<Continue, Done, Failed>;
  Outcome OnResponse(ByteView response);

 private:
  Bytes Request(ByteView continuation);
  std::vector<Uuid> pattern_;
  uint16_t maxBytes_;
  uint16_t transaction_ = 0;
  Bytes answer_;
};

}  // namespace btworld::sdp
