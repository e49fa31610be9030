// Encoders of the L2CAP signalling commands.
#include "l2cap_signal.h"

namespace btworld::l2cap {

Bytes Command(uint8_t code, uint8_t identifier, const Bytes& data) {
  Bytes out{code, identifier};
  PutLe16(out, static_cast<uint16_t>(data.size()));
  PutBytes(out, data);
  return out;
}

Bytes ConnectionRequest(uint16_t psm, uint16_t sourceCid) {
  Bytes d;
  PutLe16(d, psm);
  PutLe16(d, sourceCid);
  return d;
}

Bytes ConnectionResponse(uint16_t destinationCid, uint16_t sourceCid, uint16_t result, uint16_t status) {
  Bytes d;
  PutLe16(d, destinationCid);
  PutLe16(d, sourceCid);
  PutLe16(d, result);
  PutLe16(d, status);
  return d;
}

Bytes ConfigureRequest(uint16_t destinationCid, const ChannelConfig& c) {
  Bytes d;
  PutLe16(d, destinationCid);
  PutLe16(d, 0);  // flags: no continuation
  if (c.mtuPresent) {
    d.push_back(kOptionMtu);
    d.push_back(2);
    PutLe16(d, c.mtu);
  }
  if (c.flushTimeoutPresent) {
    d.push_back(kOptionFlushTimeout);
    d.push_back(2);
    PutLe16(d, c.flushTimeout);
  }
  if (c.qosPresent) {
    d.push_back(kOptionQos);
    d.push_back(22);
    d.push_back(0);  // flags
    d.push_back(c.serviceType);
    PutLe32(d, c.tokenRate);
    PutLe32(d, c.tokenBucketSize);
    PutLe32(d, c.peakBandwidth);
    PutLe32(d, c.latency);
    PutLe32(d, c.delayVariation);
  }
  return d;
}

Bytes ConfigureResponse(uint16_t sourceCid, uint16_t result) {
  Bytes d;
  PutLe16(d, sourceCid);
  PutLe16(d, 0);
  PutLe16(d, result);
  return d;
}

Bytes DisconnectionRequest(uint16_t destinationCid, uint16_t sourceCid) {
  Bytes d;
  PutLe16(d, destinationCid);
  PutLe16(d, sourceCid);
  return d;
}

Bytes DisconnectionResponse(uint16_t destinationCid, uint16_t sourceCid) {
  return DisconnectionRequest(destinationCid, sourceCid);
}

Bytes Frame(uint16_t cid, ByteView payload) {
  Bytes out;
  PutLe16(out, static_cast<uint16_t>(payload.size()));
  PutLe16(out, cid);
  PutBytes(out, payload);
  return out;
}

}  // namespace btworld::l2cap
