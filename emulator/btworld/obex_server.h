// An OBEX server on a remote device: object push (any object into the
// inbox) or file transfer (the folder-browsing target, SETPATH and PUT into
// folders).  It answers real OBEX packets on its L2CAP channels and keeps
// what it received for tests to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "obex.h"

namespace btworld {

class RemoteChannel;
class RemoteDevice;

class ObexServer {
 public:
  enum class Kind { object_push, file_transfer };

  struct Object {
    std::string folder;  // "" for the root or inbox, "a/b" below it
    std::string name;    // UTF-8
    std::string type;
    uint32_t declaredLength = 0;  // from the Length header, 0 when absent
    Bytes body;
  };

  ObexServer(RemoteDevice* device, Kind kind, uint16_t psm, uint32_t recordHandle)
      : device_(device), kind_(kind), psm_(psm), recordHandle_(recordHandle) {}

  Kind GetKind() const { return kind_; }
  uint16_t Psm() const { return psm_; }
  uint32_t RecordHandle() const { return recordHandle_; }

  // Objects received in full, in order.
  std::vector<Object> Objects() const;
  std::vector<std::string> Folders() const;
  // Operation codes of the requests received, in order (final bit set).
  std::vector<uint8_t> Requests() const;
  // Puts ended by ABORT.
  int Aborted() const;
  // The largest packet the server accepts (CONNECT response).
  void SetMaxPacket(uint16_t size) { maxPacket_ = size; }

  // Serves a new channel (the device's listener on the PSM calls this).
  void Attach(RemoteChannel& channel);

 private:
  struct Session;
  Bytes Answer(Session& s, const obex::Packet& request, bool* silent);
  RemoteDevice* device_;
  Kind kind_;
  uint16_t psm_;
  uint32_t recordHandle_;
  uint16_t maxPacket_ = 672;  // fits one packet of the default L2CAP MTU
  uint32_t nextConnectionId_ = 1;
  std::vector<Object> objects_;
  std::vector<std::string> folders_;
  std::vector<uint8_t> requests_;
  int aborted_ = 0;
};

}  // namespace btworld
