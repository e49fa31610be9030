// L2CAP signalling commands (channel 0x0001): codes, results, and the
// encoders of the commands the world exchanges when it opens, configures
// and closes a channel.  All fields little-endian.
#pragma once

#include "bytes.h"
#include "host_link.h"

namespace btworld::l2cap {

constexpr uint16_t kDefaultMtu = 672;
// The least MTU a channel may have: every L2CAP entity takes packets this big.
constexpr uint16_t kMinMtu = 48;

// Why a channel ended, as the local host hears it: the peer refused it, or
// the link layer's reason (page time-out, link loss, the peer's user).
constexpr uint16_t kReasonRefused = 66;
constexpr uint16_t kReasonPageTimeout = 0x04;
constexpr uint16_t kReasonLinkLoss = 0x08;
constexpr uint16_t kReasonRemoteUser = 0x13;

constexpr uint16_t kSignallingCid = 0x0001;
constexpr uint16_t kFirstDynamicCid = 0x0040;
constexpr uint16_t kSdpPsm = 0x0001;

constexpr uint8_t kConnectionRequest = 0x02;
constexpr uint8_t kConnectionResponse = 0x03;
constexpr uint8_t kConfigureRequest = 0x04;
constexpr uint8_t kConfigureResponse = 0x05;
constexpr uint8_t kDisconnectionRequest = 0x06;
constexpr uint8_t kDisconnectionResponse = 0x07;

constexpr uint16_t kResultSuccess = 0x0000;
constexpr uint16_t kResultPending = 0x0001;
constexpr uint16_t kResultPsmNotSupported = 0x0002;
constexpr uint16_t kResultSecurityBlock = 0x0003;
constexpr uint16_t kResultNoResources = 0x0004;

constexpr uint16_t kStatusAuthenticationPending = 0x0001;
constexpr uint16_t kStatusAuthorizationPending = 0x0002;

constexpr uint8_t kOptionMtu = 0x01;
constexpr uint8_t kOptionFlushTimeout = 0x02;
constexpr uint8_t kOptionQos = 0x03;

// One command: code, identifier, length, data.
Bytes Command(uint8_t code, uint8_t identifier, const Bytes& data);

Bytes ConnectionRequest(uint16_t psm, uint16_t sourceCid);
Bytes ConnectionResponse(uint16_t destinationCid, uint16_t sourceCid, uint16_t result, uint16_t status);
// Options from a configuration; `mtu` alone when only it is present.
Bytes ConfigureRequest(uint16_t destinationCid, const ChannelConfig& config);
Bytes ConfigureResponse(uint16_t sourceCid, uint16_t result);
Bytes DisconnectionRequest(uint16_t destinationCid, uint16_t sourceCid);
Bytes DisconnectionResponse(uint16_t destinationCid, uint16_t sourceCid);

// A basic L2CAP frame: length, channel, payload.
Bytes Frame(uint16_t cid, ByteView payload);

}  // namespace btworld::l2cap
