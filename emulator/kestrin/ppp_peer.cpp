// The test peer's framing, packet builders and scripted dial-in client.
#include "kestrin_emu/ppp_peer.h"

#include <suite/clock.h>

#include <utility>

namespace kestrin_emu {

uint16_t PppFcs(std::span<const uint8_t> data) {
  // Bit by bit, so it shares nothing with the driver's table.
  uint16_t fcs = 0xFFFF;
  for (uint8_t b : data) {
    fcs ^= b;
    for (int i = 0; i < 8; ++i) fcs = fcs & 1 ? (fcs >> 1) ^ 0x8408 : fcs >> 1;
  }
  return static_cast<uint16_t>(~fcs);
}

Bytes PppFrame(uint16_t protocol, std::span<const uint8_t> payload, uint32_t accm, bool addressControl) {
  Bytes raw;
  if (addressControl) raw = {0xFF, 0x03};
  raw.push_back(static_cast<uint8_t>(protocol >> 8));
  raw.push_back(static_cast<uint8_t>(protocol));
  raw.insert(raw.end(), payload.begin(), payload.end());
  const uint16_t fcs = PppFcs(raw);
  raw.push_back(static_cast<uint8_t>(fcs));
  raw.push_back(static_cast<uint8_t>(fcs >> 8));
  Bytes out{0x7E};
  for (uint8_t b : raw) {
    if (b == 0x7E || b == 0x7D || (b < 0x20 && ((accm >> b) & 1))) {
      out.push_back(0x7D);
      out.push_back(b ^ 0x20);
    } else {
      out.push_back(b);
    }
  }
  out.push_back(0x7E);
  return out;
}

Bytes CpPacket(uint8_t code, uint8_t id, std::span<const uint8_t> data) {
  Bytes p{code, id, static_cast<uint8_t>((data.size() + 4) >> 8), static_cast<uint8_t>(data.size() + 4)};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

Bytes CpOption(uint8_t type, std::span<const uint8_t> value) {
  Bytes o{type, static_cast<uint8_t>(value.size() + 2)};
  o.insert(o.end(), value.begin(), value.end());
  return o;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void PppDeframer::Feed(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b == 0x7E) {
      if (escape_) current_.clear();
      escape_ = false;
      if (current_.size() >= 4) {
        raw_.push_back(current_);
        const Bytes body(current_.begin(), current_.end() - 2);
        const uint16_t fcs = PppFcs(body);
        if (current_[current_.size() - 2] != (fcs & 0xFF) || current_.back() != (fcs >> 8)) {
          ++bad_;
        } else {
          PppPacket packet;
          size_t at = 0;
          if (body.size() >= 2 && body[0] == 0xFF && body[1] == 0x03) {
            packet.hadAddressControl = true;
            at = 2;
          }
          if (body.size() >= at + 2) {
            packet.protocol = static_cast<uint16_t>(body[at] << 8 | body[at + 1]);
            packet.data.assign(body.begin() + at + 2, body.end());
            packets_.push_back(std::move(packet));
          }
        }
      }
      current_.clear();
    } else if (b == 0x7D) {
      escape_ = true;
    } else {
      current_.push_back(escape_ ? b ^ 0x20 : b);
      escape_ = false;
    }
  }
}

std::vector<PppPacket> PppDeframer::Take() { return std::exchange(packets_, {}); }

ScriptedPeer::ScriptedPeer(Emulator& stack, uint16_t port, Address address, uint32_t retryMs)
    : stack_(stack), port_(port), bdaddr_(address), retryMs_(retryMs) {}

void ScriptedPeer::Dial() {
  stack_.ConnectPeer(port_, bdaddr_);
  stack_.SetModem(port_, true);
  SendLcpRequest();
}

void ScriptedPeer::Hangup() {
  stack_.SetModem(port_, false);
  stack_.DisconnectPeer(port_);
}

void ScriptedPeer::Send(uint16_t protocol, const Bytes& payload) {
  // LCP always with every control character escaped; the rest with the
  // map the driver asked for once LCP is open.
  const uint32_t accm = protocol == 0xC021 || !LcpOpen() ? 0xFFFFFFFF : peerAccm_;
  const Bytes frame = PppFrame(protocol, payload, accm);
  stack_.Deliver(port_, frame);
}

void ScriptedPeer::SendLcpRequest() {
  const uint8_t mru[2] = {0x05, 0xDC};  // 1500
  const uint8_t accm[4] = {0, 0, 0, 0};
  Send(0xC021, CpPacket(1, lcpId_, Cat({CpOption(1, mru), CpOption(2, accm)})));
  lastLcp_ = suite::clock::Now();
}

void ScriptedPeer::SendIpcpRequest() {
  Send(0x8021, CpPacket(1, ipcpId_, Cat({CpOption(3, address_), CpOption(129, dns_)})));
  lastIpcp_ = suite::clock::Now();
  ++ipcpRequests_;
}

void ScriptedPeer::SendIp(std::span<const uint8_t> packet) { Send(0x0021, Bytes(packet.begin(), packet.end())); }

std::vector<Bytes> ScriptedPeer::TakeIpPackets() { return std::exchange(ip_, {}); }

void ScriptedPeer::Pump() {
  deframer_.Feed(stack_.TakeWritten(port_));
  for (const auto& packet : deframer_.Take()) {
    received_.push_back(packet);
    Handle(packet);
  }
  const uint64_t now = suite::clock::Now();
  if (!lcpAcked_ && now - lastLcp_ >= retryMs_) SendLcpRequest();
  if (LcpOpen() && ipcpStarted_ && !ipcpAcked_ && now - lastIpcp_ >= retryMs_) SendIpcpRequest();
}

void ScriptedPeer::Handle(const PppPacket& packet) {
  const Bytes body = packet.body();
  if (packet.protocol == 0xC021) {
    switch (packet.code()) {
      case 1: {  // the driver's request: take it as it is
        for (size_t at = 0; at + 2 <= body.size() && body[at + 1] >= 2; at += body[at + 1])
          if (body[at] == 2 && body[at + 1] == 6)
            peerAccm_ = static_cast<uint32_t>(body[at + 2] << 24 | body[at + 3] << 16 | body[at + 4] << 8 | body[at + 5]);
        Bytes ack = packet.data;
        ack[0] = 2;
        Send(0xC021, ack);
        lcpAckSent_ = true;
        break;
      }
      case 2:
        if (packet.id() == lcpId_) lcpAcked_ = true;
        break;
      case 3:
      case 4:
        ++lcpId_;
        SendLcpRequest();
        break;
      case 9: {
        Bytes reply = packet.data;
        reply[0] = 10;
        Send(0xC021, reply);
        break;
      }
      default:
        break;
    }
    if (LcpOpen() && !ipcpStarted_) {
      ipcpStarted_ = true;
      SendIpcpRequest();
    }
  } else if (packet.protocol == 0x8021) {
    switch (packet.code()) {
      case 1: {
        Bytes ack = packet.data;
        ack[0] = 2;
        Send(0x8021, ack);
        ipcpAckSent_ = true;
        break;
      }
      case 2:
        if (packet.id() == ipcpId_) ipcpAcked_ = true;
        break;
      case 3:  // take the offered address and DNS server, ask again
        for (size_t at = 0; at + 6 <= body.size(); at += body[at + 1] >= 2 ? body[at + 1] : 6) {
          if (body[at] == 3) std::copy(body.begin() + at + 2, body.begin() + at + 6, address_.begin());
          if (body[at] == 129) std::copy(body.begin() + at + 2, body.begin() + at + 6, dns_.begin());
        }
        ++ipcpId_;
        SendIpcpRequest();
        break;
      default:
        break;
    }
  } else if (packet.protocol == 0x0021) {
    ip_.push_back(packet.data);
  }
}

}  // namespace kestrin_emu
