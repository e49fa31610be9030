// OBEX packets: operation and response codes, headers, and their encoding
// (opcode, 16-bit packet length, the CONNECT and SETPATH fields, then
// headers whose two high bits give their form: Unicode text, byte
// sequence, one byte or four bytes).
#pragma once

#include <optional>
#include <string>

#include "bytes.h"

namespace btworld::obex {

constexpr uint8_t kFinal = 0x80;
constexpr uint8_t kConnect = 0x80;
constexpr uint8_t kDisconnect = 0x81;
constexpr uint8_t kPut = 0x02;
constexpr uint8_t kGet = 0x03;
constexpr uint8_t kSetPath = 0x85;
constexpr uint8_t kAbort = 0xFF;

constexpr uint8_t kContinue = 0x90;
constexpr uint8_t kSuccess = 0xA0;
constexpr uint8_t kBadRequest = 0xC0;
constexpr uint8_t kUnauthorized = 0xC1;
constexpr uint8_t kForbidden = 0xC3;
constexpr uint8_t kNotFound = 0xC4;
constexpr uint8_t kNotAcceptable = 0xC6;
constexpr uint8_t kInternalError = 0xD0;
constexpr uint8_t kNotImplemented = 0xD1;
constexpr uint8_t kServiceUnavailable = 0xD3;

constexpr uint8_t kHeaderName = 0x01;
constexpr uint8_t kHeaderDescription = 0x05;
constexpr uint8_t kHeaderType = 0x42;
constexpr uint8_t kHeaderTarget = 0x46;
constexpr uint8_t kHeaderWho = 0x4A;
constexpr uint8_t kHeaderBody = 0x48;
constexpr uint8_t kHeaderEndOfBody = 0x49;
constexpr uint8_t kHeaderLength = 0xC3;
constexpr uint8_t kHeaderConnectionId = 0xCB;

constexpr uint8_t kVersion = 0x10;
constexpr uint16_t kMinPacket = 255;
// SETPATH flags.
constexpr uint8_t kSetPathBackup = 0x01;
constexpr uint8_t kSetPathDontCreate = 0x02;

// The folder-browsing service's target.
inline const Bytes kFolderBrowsingUuid = {0xF9, 0xEC, 0x7B, 0xC4, 0x95, 0x3C, 0x11, 0xD2,
                                          0x98, 0x4E, 0x52, 0x54, 0x00, 0xDC, 0x9E, 0x09};

struct Header {
  uint8_t id = 0;
  Bytes value;  // text headers: UTF-16BE with the terminating NUL; 4-byte headers big-endian
  bool operator==(const Header&) const = default;
};

struct Packet {
  uint8_t code = 0;  // opcode, or response code
  // CONNECT (request and response): version, flags, maximum packet length.
  uint8_t version = kVersion;
  uint8_t flags = 0;
  uint16_t maxPacket = 0;
  // SETPATH: flags and constants.
  uint8_t setPathFlags = 0;
  std::vector<Header> headers;

  const Header* Find(uint8_t id) const;
  std::optional<uint32_t> U32(uint8_t id) const;
  std::optional<std::u16string> Text(uint8_t id) const;

  void AddText(uint8_t id, const std::u16string& text);
  void AddBytes(uint8_t id, ByteView bytes);
  void AddU32(uint8_t id, uint32_t v);
};

// `connectFields`: the packet carries the CONNECT fields (a CONNECT
// request, or the response to one); SETPATH requests carry their two bytes
// whatever this says.
Bytes Encode(const Packet& p, bool connectFields = false);
std::optional<Packet> Decode(ByteView bytes, bool connectFields = false);
// Bytes a packet of these headers takes, for fitting bodies in a packet.
size_t EncodedSize(const Packet& p, bool connectFields = false);

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace btworld::obex
