// The remote devices' OBEX servers.
#include "obex_server.h"

#include <algorithm>

#include "world.h"

namespace btworld {

using namespace obex;

struct ObexServer::Session {
  bool connected = false;
  uint32_t connectionId = 0;
  std::string folder;
  bool putting = false;
  Object current;
};

std::vector<ObexServer::Object> ObexServer::Objects() const { return objects_; }
std::vector<std::string> ObexServer::Folders() const { return folders_; }
std::vector<uint8_t> ObexServer::Requests() const { return requests_; }
int ObexServer::Aborted() const { return aborted_; }

void ObexServer::Attach(RemoteChannel& channel) {
  auto session = std::make_shared<Session>();
  channel.onData = [this, session](RemoteChannel& ch, const Bytes& data) {
    bool connectFields = !data.empty() && data[0] == kConnect;
    auto request = Decode(data, connectFields);
    Bytes response;
    bool silent = false;
    if (!request) {
      Packet bad;
      bad.code = kBadRequest | kFinal;
      response = Encode(bad);
    } else {
      requests_.push_back(request->code);
      response = Answer(*session, *request, &silent);
    }
    if (!silent) ch.Send(response);
  };
}

Bytes ObexServer::Answer(Session& s, const Packet& req, bool* silent) {
  Packet rsp;
  rsp.code = kSuccess;
  auto fault = [&](Step step) {
    const Behavior b = device_->Fault(step);
    if (b == Behavior::silent) *silent = true;
    return b;
  };
  auto connectionOk = [&] {
    if (kind_ != Kind::file_transfer) return true;
    auto id = req.U32(kHeaderConnectionId);
    return id && *id == s.connectionId;
  };

  switch (req.code) {
    case kConnect: {
      const Behavior b = fault(Step::obex_connect);
      rsp.maxPacket = maxPacket_;
      if (b == Behavior::fail) {
        rsp.code = kForbidden;
        return Encode(rsp, true);
      }
      if (kind_ == Kind::file_transfer) {
        const Header* target = req.Find(kHeaderTarget);
        if (!target || target->value != kFolderBrowsingUuid) {
          rsp.code = kServiceUnavailable;
          return Encode(rsp, true);
        }
        s.connectionId = nextConnectionId_++;
        rsp.AddU32(kHeaderConnectionId, s.connectionId);
        rsp.AddBytes(kHeaderWho, kFolderBrowsingUuid);
      }
      s.connected = true;
      s.folder.clear();
      return Encode(rsp, true);
    }
    case kPut:
    case kPut | kFinal: {
      // The connection id leads the first packet of an operation only.
      if (!s.connected || (!s.putting && !connectionOk())) {
        rsp.code = kBadRequest;
        break;
      }
      if (fault(Step::obex_put) == Behavior::fail) {
        s.putting = false;
        rsp.code = kForbidden;
        break;
      }
      if (*silent) return {};
      if (!s.putting) {
        s.putting = true;
        s.current = Object{};
        s.current.folder = s.folder;
      }
      if (auto name = req.Text(kHeaderName)) s.current.name = Utf16ToUtf8(*name);
      if (auto length = req.U32(kHeaderLength)) s.current.declaredLength = *length;
      if (const Header* type = req.Find(kHeaderType)) {
        s.current.type.assign(type->value.begin(), type->value.end());
        if (!s.current.type.empty() && s.current.type.back() == '\0') s.current.type.pop_back();
      }
      for (const Header& h : req.headers)
        if (h.id == kHeaderBody || h.id == kHeaderEndOfBody) PutBytes(s.current.body, h.value);
      if (req.code & kFinal) {
        s.putting = false;
        if (s.current.name.empty()) {
          rsp.code = kBadRequest;
          break;
        }
        objects_.push_back(std::move(s.current));
        rsp.code = kSuccess;
      } else {
        rsp.code = kContinue;
      }
      break;
    }
    case kSetPath: {
      if (kind_ != Kind::file_transfer) {
        rsp.code = kNotImplemented;
        break;
      }
      if (!s.connected || !connectionOk()) {
        rsp.code = kBadRequest;
        break;
      }
      const Behavior b = fault(Step::obex_setpath);
      if (b == Behavior::silent) return {};
      if (b == Behavior::fail) {
        rsp.code = kForbidden;
        break;
      }
      auto name = req.Text(kHeaderName);
      if (req.setPathFlags & kSetPathBackup) {
        if (s.folder.empty()) {
          rsp.code = kNotFound;
          break;
        }
        const size_t slash = s.folder.rfind('/');
        s.folder = slash == std::string::npos ? std::string() : s.folder.substr(0, slash);
      } else if (!name || name->empty()) {
        s.folder.clear();
      } else {
        const std::string sub = Utf16ToUtf8(*name);
        if (sub.find('/') != std::string::npos || sub == "..") {
          rsp.code = kBadRequest;
          break;
        }
        const std::string path = s.folder.empty() ? sub : s.folder + "/" + sub;
        if (std::find(folders_.begin(), folders_.end(), path) == folders_.end()) {
          if (req.setPathFlags & kSetPathDontCreate) {
            rsp.code = kNotFound;
            break;
          }
          folders_.push_back(path);
        }
        s.folder = path;
      }
      break;
    }
    case kAbort: {
      const Behavior b = fault(Step::obex_abort);
      if (b == Behavior::silent) return {};
      if (s.putting) ++aborted_;
      s.putting = false;
      rsp.code = b == Behavior::fail ? kInternalError : kSuccess;
      break;
    }
    case kDisconnect: {
      const Behavior b = fault(Step::obex_disconnect);
      if (b == Behavior::silent) return {};
      s.connected = false;
      rsp.code = b == Behavior::fail ? kInternalError : kSuccess;
      break;
    }
    default:
      rsp.code = kNotImplemented;
      break;
  }
  rsp.code |= kFinal;
  return Encode(rsp);
}

}  // namespace btworld
