// How long the steps of the virtual air take, on the suite clock.
#pragma once

#include <cstdint>

namespace btworld::timing {

constexpr uint32_t kInquiryLengthMs = 10000;
constexpr uint32_t kFirstResponseMs = 800;     // first scripted-less answer of an inquiry
constexpr uint32_t kResponseSpacingMs = 650;   // between devices that answer by default
constexpr uint32_t kPageMs = 400;              // a link comes up
constexpr uint32_t kPageTimeoutMs = 5120;      // a device that does not answer the page
constexpr uint32_t kPacketLatencyMs = 2;       // every packet over the air
constexpr uint32_t kAirBitsPerMs = 723;        // basic rate throughput
constexpr uint32_t kLinkIdleMs = 2000;         // a link without channels is dropped
constexpr uint32_t kAuthenticationMs = 60;     // link keys compared, or a passkey pairing
constexpr uint32_t kSdpTimeoutMs = 30000;      // an SDP request without an answer
constexpr uint16_t kAclMtu = 1021;

}  // namespace btworld::timing
