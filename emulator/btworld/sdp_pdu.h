// SDP protocol data units: identifiers, error codes and the header that
// every PDU starts with (identifier, transaction id, parameter length).
#pragma once

#include <optional>

#include "bytes.h"

namespace btworld::sdp {

constexpr uint8_t kErrorResponse = 0x01;
constexpr uint8_t kServiceSearchRequest = 0x02;
constexpr uint8_t kServiceSearchResponse = 0x03;
constexpr uint8_t kServiceAttributeRequest = 0x04;
constexpr uint8_t kServiceAttributeResponse = 0x05;
constexpr uint8_t kServiceSearchAttributeRequest = 0x06;
constexpr uint8_t kServiceSearchAttributeResponse = 0x07;

constexpr uint16_t kErrInvalidVersion = 0x0001;
constexpr uint16_t kErrInvalidRecordHandle = 0x0002;
constexpr uint16_t kErrInvalidSyntax = 0x0003;
constexpr uint16_t kErrInvalidPduSize = 0x0004;
constexpr uint16_t kErrInvalidContinuation = 0x0005;
constexpr uint16_t kErrInsufficientResources = 0x0006;

constexpr size_t kHeaderSize = 5;
constexpr size_t kMaxSearchUuids = 12;
constexpr size_t kMaxContinuation = 16;

struct Pdu {
  uint8_t id = 0;
  uint16_t transaction = 0;
  Bytes parameters;
};

Bytes EncodePdu(const Pdu& pdu);
// Nothing when the header is short or its length disagrees with the bytes.
std::optional<Pdu> DecodePdu(ByteView bytes);

}  // namespace btworld::sdp
