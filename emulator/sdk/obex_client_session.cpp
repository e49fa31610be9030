// The SDK's OBEX client session.
#include "obex_client_session.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sdp_record.h"

using namespace btworld;

namespace {

// All timers of a session share its token and are told apart by these ids in OnTimer, so the
// values must stay distinct.
constexpr uint32_t kResponseTimer = 1;
constexpr uint32_t kAbortGraceTimer = 2;
constexpr uint32_t kAbortedTimer = 3;  // answers an Abort that needed no exchange
// After Abort, how long a device has to answer the PUT in flight before the
// ABORT goes out regardless.
constexpr uint32_t kAbortGraceMs = 2000;

// Masking with 0x7F removes the final bit, so a success sent as 0xA0 compares as 0x20. A continue
// response lands in the default branch and becomes fail, which is why OnResponse checks for it
// separately while putting.
ObexClientSession::Outcome FromResponse(uint8_t code) {
  switch (code & 0x7F) {
    case obex::kSuccess & 0x7F: return ObexClientSession::Outcome::success;
    case obex::kForbidden & 0x7F:
    case obex::kUnauthorized & 0x7F:
    case obex::kNotAcceptable & 0x7F: return ObexClientSession::Outcome::forbidden;
    case obex::kNotFound & 0x7F: return ObexClientSession::Outcome::not_found;
    default: return ObexClientSession::Outcome::fail;
  }
}

// not_found has no case here, so a push reports it as OPP_RESULT_FAIL.
OPP_RESULT_CODE OppResult(ObexClientSession::Outcome o) {
  using O = ObexClientSession::Outcome;
  switch (o) {
    case O::success: return OPP_RESULT_SUCCESS;
    case O::no_connection: return OPP_RESULT_NO_CONNECTION;
    case O::forbidden: return OPP_RESULT_FORBIDDEN;
    case O::aborted: return OPP_RESULT_ABORTED;
    case O::timeout: return OPP_RESULT_RESPONSE_TIMEOUT;
    case O::file_error: return OPP_RESULT_FILE_ERROR;
    case O::disconnected: return OPP_RESULT_DISCONNECTED;
    default: return OPP_RESULT_FAIL;
  }
}

// Unlike the push mapping, not_found keeps its own code, which lets a folder change tell a missing
// folder from other failures.
FTP_RESULT_CODE FtpResult(ObexClientSession::Outcome o) {
  using O = ObexClientSession::Outcome;
  switch (o) {
    case O::success: return FTP_RESULT_SUCCESS;
    case O::no_connection: return FTP_RESULT_NO_CONNECTION;
    case O::forbidden: return FTP_RESULT_FORBIDDEN;
    case O::not_found: return FTP_RESULT_NOT_FOUND;
    case O::aborted: return FTP_RESULT_ABORTED;
    case O::timeout: return FTP_RESULT_RESPONSE_TIMEOUT;
    case O::file_error: return FTP_RESULT_FILE_ERROR;
    case O::disconnected: return FTP_RESULT_DISCONNECTED;
    default: return FTP_RESULT_FAIL;
  }
}

// Null gives an empty string, which LoadFile then rejects as a path.
std::u16string FromWide(const WCHAR* s) {
  std::u16string out;
  if (s)
    while (*s) out += *s++;
  return out;
}

}  // namespace

// Exactly one of opp_ and ftp_ is set for the life of the session, and the later branches on them
// choose between push and file transfer behaviour. token_ is obtained through runtime_, so
// runtime_ has to stay declared before it.
ObexClientSession::ObexClientSession(COppClient* opp)
    : opp_(opp), runtime_(tessary::Runtime::Get()), token_(runtime_.Add(this)) {
  InitializeCriticalSection(&lock_);
}

ObexClientSession::ObexClientSession(CFtpClient* ftp)
    : ftp_(ftp), runtime_(tessary::Runtime::Get()), token_(runtime_.Add(this)) {
  InitializeCriticalSection(&lock_);
}

ObexClientSession::~ObexClientSession() {
  // OnHostEvent and OnTimer both enter lock_, so the token is taken out of the runtime before the
  // critical section is deleted.
  runtime_.Remove(token_);
  runtime_.Link().Disconnect(token_);
  DeleteCriticalSection(&lock_);
}

// Reads the whole object into memory and resets the transfer counters. The caller holds the lock
// and has checked that no put is running, because body_ and name_ are overwritten.
bool ObexClientSession::LoadFile(const WCHAR* path) {
  const std::u16string wide = FromWide(path);
  if (wide.empty()) return false;
  const std::string utf8 = obex::Utf16ToUtf8(wide);
  std::ifstream in(utf8, std::ios::binary);
  if (!in) return false;
  body_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The limit keeps the size within a LONG for OnProgress and within the 32-bit Length header.
  if (in.bad() || body_.size() > 0x7FFFFFFF) return false;
  // Both separators count, so "a/b\photo.jpg" is sent as "photo.jpg". A path that ends in a
  // separator leaves no name and is refused.
  const size_t slash = wide.find_last_of(u"/\\");
  name_ = slash == std::u16string::npos ? wide : wide.substr(slash + 1);
  if (name_.empty()) return false;
  sent_ = acked_ = 0;
  finalSent_ = false;
  abortWanted_ = false;
  return true;
}

// Takes the channel number from the record's GOEP PSM attribute; a record without an unsigned
// integer there is refused. phase_ moves only after Connect was accepted, so a failure leaves the
// session idle and the caller can try again.
bool ObexClientSession::StartLink(const UINT8* bda, const CSdpDiscoveryRec& rec) {
  auto psm = sdp::DecodeAll(rec.RawAttribute(ATTR_ID_GOEP_L2CAP_PSM));
  if (!psm || psm->type != sdp::Type::uint) return false;
  std::memcpy(bda_, bda, BD_ADDR_LEN);
  if (!runtime_.Link().Connect(token_, static_cast<uint16_t>(psm->AsUint()), tessary::ToAddress(bda_),
                                              L2CAP_DEFAULT_MTU))
    return false;
  // The caller still holds the lock, so a connected event handled on another thread waits until
  // the phase is linking and is not dropped.
  phase_ = Phase::linking;
  haveConnectionId_ = false;
  obexConnected_ = false;
  return true;
}

// The file is read before any radio traffic, so a bad path fails here and not through a callback.
// Success means only that the link was started; the result arrives later in OnPushResponse, or in
// OnAbortResponse after an Abort.
OPP_RETURN_CODE ObexClientSession::Push(const UINT8* bda, const WCHAR* path, const CSdpDiscoveryRec& rec) {
  Guard guard(*this);
  if (!bda) return OPP_BAD_PARAMETER;
  if (phase_ != Phase::idle) return OPP_BUSY;
  if (!LoadFile(path)) return OPP_BAD_PARAMETER;
  pushOutcome_ = Outcome::success;
  pushAborted_ = false;
  if (!StartLink(bda, rec)) return OPP_BAD_PARAMETER;
  return OPP_SUCCESS;
}

FTP_RETURN_CODE ObexClientSession::Open(const UINT8* bda, const CSdpDiscoveryRec& rec) {
  Guard guard(*this);
  if (!bda) return FTP_BAD_PARAMETER;
  if (phase_ != Phase::idle) return FTP_BUSY;
  if (!StartLink(bda, rec)) return FTP_BAD_PARAMETER;
  return FTP_SUCCESS;
}

FTP_RETURN_CODE ObexClientSession::Put(const WCHAR* path) {
  Guard guard(*this);
  // Idle means there is no session, while any other phase than ready means that an operation is
  // still running. The same test guards SetPath.
  if (phase_ != Phase::ready) return phase_ == Phase::idle ? FTP_NOT_CONNECTED : FTP_BUSY;
  if (!LoadFile(path)) return FTP_BAD_PARAMETER;
  phase_ = Phase::putting;
  SendPutPacket();
  return FTP_SUCCESS;
}

FTP_RETURN_CODE ObexClientSession::SetPath(const WCHAR* folder) {
  Guard guard(*this);
  if (phase_ != Phase::ready) return phase_ == Phase::idle ? FTP_NOT_CONNECTED : FTP_BUSY;
  folder_ = FromWide(folder);
  obex::Packet p;
  p.code = obex::kSetPath;
  if (haveConnectionId_) p.AddU32(obex::kHeaderConnectionId, connectionId_);
  // Going up is expressed by a flag and carries no Name header. For a real name the flags are 0,
  // which allows the device to create the folder, as with "docs" on a device that has none.
  if (folder_ == u"..") {
    p.setPathFlags = obex::kSetPathBackup | obex::kSetPathDontCreate;
  } else {
    p.setPathFlags = folder_.empty() ? obex::kSetPathDontCreate : 0;
    p.AddText(obex::kHeaderName, folder_);
  }
  phase_ = Phase::setting_path;
  Send(obex::Encode(p));
  return FTP_SUCCESS;
}

FTP_RETURN_CODE ObexClientSession::Close() {
  Guard guard(*this);
  if (phase_ == Phase::idle) return FTP_NOT_CONNECTED;
  if (phase_ != Phase::ready) return FTP_BUSY;
  // The phase becomes disconnecting here, and OnCloseResponse follows once the device answers, the
  // link ends or the response timer expires.
  SendDisconnect();
  return FTP_SUCCESS;
}

// Returns true when an abort is under way, and its result then arrives in OnAbortResponse. Idle,
// ready, and the phases for a folder change, a disconnect or a running ABORT return false.
bool ObexClientSession::Abort() {
  Guard guard(*this);
  switch (phase_) {
    case Phase::linking:
    case Phase::connecting:
      // Nothing to exchange: the answer comes on the SDK's thread.
      DropLink();
      phase_ = Phase::idle;
      pushAborted_ = true;
      // A zero delay moves the answer to the timer callback, so the owner is not called back from
      // inside its own Abort call.
      runtime_.SetTimer(token_, kAbortedTimer, 0);
      return true;
    case Phase::putting:
      // A repeated call must not restart the grace period, or the ABORT could be postponed again
      // and again.
      if (abortWanted_) return true;
      abortWanted_ = true;
      // The ABORT follows the answer to the PUT in flight, or the grace
      // period when the device has stopped answering.
      runtime_.SetTimer(token_, kAbortGraceTimer, kAbortGraceMs);
      return true;
    default:
      return false;
  }
}

void ObexClientSession::Send(const Bytes& packet) {
  // All requests pass through here, so each gets the full response time. OnHostEvent kills the
  // timer once a response has been decoded.
  runtime_.SetTimer(token_, kResponseTimer, OBEX_RESPONSE_TIMEOUT_MS);
  // A write that fails means the channel is going; its disconnect (or the
  // response time-out) ends the operation on the SDK's thread.
  runtime_.Link().Write(token_, packet);
}

void ObexClientSession::SendConnect() {
  obex::Packet p;
  p.code = obex::kConnect;
  p.maxPacket = L2CAP_DEFAULT_MTU;
  // The target asks for the folder browsing service. A push sends none and so reaches the device's
  // default inbox.
  if (ftp_) p.AddBytes(obex::kHeaderTarget, obex::kFolderBrowsingUuid);
  Send(obex::Encode(p, true));
}

// Sends the next piece of body_ and advances sent_, leaving acked_ to the response. The name and
// total length go out while no body bytes have been sent.
void ObexClientSession::SendPutPacket() {
  obex::Packet p;
  p.code = obex::kPut;
  if (sent_ == 0 && !finalSent_) {
    if (haveConnectionId_) p.AddU32(obex::kHeaderConnectionId, connectionId_);
    p.AddText(obex::kHeaderName, name_);
    p.AddU32(obex::kHeaderLength, static_cast<uint32_t>(body_.size()));
  }
  // The 3 is the body header's own id byte and two length bytes. With a 672-byte limit and no
  // other headers, the PUT prefix takes 3 bytes, overhead is 6, and 666 bytes of body fit.
  const size_t overhead = obex::EncodedSize(p) + 3;
  const size_t room = maxPacket_ > overhead ? maxPacket_ - overhead : 0;
  const size_t chunk = std::min(room, body_.size() - sent_);
  const bool last = sent_ + chunk == body_.size() && (room > 0 || body_.size() == sent_);
  p.AddBytes(last ? obex::kHeaderEndOfBody : obex::kHeaderBody, ByteView(body_).subspan(sent_, chunk));
  // The last piece needs both the End-of-Body header and the final bit. An empty file reaches this
  // on its first packet, with a chunk of 0 bytes.
  if (last) {
    p.code |= obex::kFinal;
    finalSent_ = true;
  }
  sent_ += chunk;
  Send(obex::Encode(p));
}

void ObexClientSession::SendDisconnect() {
  obex::Packet p;
  p.code = obex::kDisconnect;
  if (haveConnectionId_) p.AddU32(obex::kHeaderConnectionId, connectionId_);
  phase_ = Phase::disconnecting;
  Send(obex::Encode(p));
}

// Stops both exchange timers and closes the channel but leaves phase_ alone; the caller sets it,
// directly or through Ended.
void ObexClientSession::DropLink() {
  runtime_.KillTimer(token_, kResponseTimer);
  runtime_.KillTimer(token_, kAbortGraceTimer);
  runtime_.Link().Disconnect(token_);
  obexConnected_ = false;
}

void ObexClientSession::OnHostEvent(const HostEvent& e) {
  Guard guard(*this);
  switch (e.kind) {
    case HostEvent::Kind::connected:
      // An event that was already on its way when Abort dropped the link finds the phase idle and
      // is ignored.
      if (phase_ != Phase::linking) return;
      mtu_ = std::min<uint16_t>(e.mtu, L2CAP_DEFAULT_MTU);
      phase_ = Phase::connecting;
      SendConnect();
      return;
    case HostEvent::Kind::remote_disconnected: {
      // Must be worked out before Ended resets the phase. Losing the channel before CONNECT was
      // answered counts as no_connection, later as disconnected.
      const bool beforeObex = phase_ == Phase::linking || phase_ == Phase::connecting;
      runtime_.KillTimer(token_, kResponseTimer);
      runtime_.KillTimer(token_, kAbortGraceTimer);
      obexConnected_ = false;
      Ended(beforeObex ? Outcome::no_connection : Outcome::disconnected);
      return;
    }
    case HostEvent::Kind::data: {
      // A CONNECT response has extra fixed fields before its headers, so the decoder must be told
      // which layout to expect.
      auto rsp = obex::Decode(e.data, phase_ == Phase::connecting);
      if (!rsp) return;  // garbage; the time-out ends the operation
      runtime_.KillTimer(token_, kResponseTimer);
      OnResponse(*rsp);
      return;
    }
    default:
      return;
  }
}

void ObexClientSession::OnResponse(const obex::Packet& rsp) {
  const Outcome outcome = FromResponse(rsp.code);
  switch (phase_) {
    case Phase::connecting:
      if (outcome != Outcome::success) {
        DropLink();
        Ended(outcome);
        return;
      }
      if (ftp_) {
        // A device without folder browsing may still connect us to its
        // inbox; only the target's Who answer means the service.
        const obex::Header* who = rsp.Find(obex::kHeaderWho);
        if (!who || who->value != obex::kFolderBrowsingUuid) {
          DropLink();
          Ended(Outcome::fail);
          return;
        }
      }
      obexConnected_ = true;
      // The packet size is the smaller of the device's offer and the channel's MTU, but not below
      // kMinPacket. An offer of 1024 on a 672-byte channel gives 672.
      maxPacket_ = std::max<uint16_t>(obex::kMinPacket, std::min<uint16_t>(rsp.maxPacket, mtu_));
      if (auto id = rsp.U32(obex::kHeaderConnectionId)) {
        connectionId_ = *id;
        haveConnectionId_ = true;
      }
      if (opp_) {
        phase_ = Phase::putting;
        SendPutPacket();
      } else {
        phase_ = Phase::ready;
        ReportOpen(Outcome::success);
      }
      return;
    case Phase::putting:
      // A continue is valid only while body data is still to come. After the final packet it falls
      // through and ends the put as a failure.
      if ((rsp.code & 0x7F) == (obex::kContinue & 0x7F) && !finalSent_) {
        acked_ = sent_;
        ReportProgress();
        // ReportProgress released the lock for the callback, so the phase is read again.
        // abortWanted_ is also tested only now, which lets an Abort called from OnProgress stop
        // the transfer before another packet goes out.
        if (phase_ != Phase::putting) return;
        if (abortWanted_) {
          runtime_.KillTimer(token_, kAbortGraceTimer);
          obex::Packet abort;
          abort.code = obex::kAbort;
          if (haveConnectionId_) abort.AddU32(obex::kHeaderConnectionId, connectionId_);
          phase_ = Phase::aborting;
          Send(obex::Encode(abort));
        } else {
          SendPutPacket();
        }
        return;
      }
      runtime_.KillTimer(token_, kAbortGraceTimer);
      if (outcome == Outcome::success && finalSent_) {
        acked_ = sent_;
        ReportProgress();
        if (phase_ != Phase::putting) return;
        // An Abort that came too late to stop the put is still answered.
        if (abortWanted_) FinishAbort(Outcome::fail);
        else PutDone(Outcome::success);
        return;
      }
      // Success before the final packet means the device stopped reading early, so it is turned
      // into fail.
      if (abortWanted_) FinishAbort(outcome == Outcome::success ? Outcome::fail : outcome);
      else PutDone(outcome == Outcome::success ? Outcome::fail : outcome);
      return;
    case Phase::aborting:
      FinishAbort(outcome);
      return;
    case Phase::setting_path:
      phase_ = Phase::ready;
      ReportPath(outcome);
      return;
    case Phase::disconnecting:
      // The channel is closed whatever the response code was. For a push, the result held in
      // pushOutcome_ is now reported, unless OnAbortResponse has already answered the owner.
      DropLink();
      phase_ = Phase::idle;
      if (opp_) {
        if (!pushAborted_) ReportPut(pushOutcome_);
      } else {
        ReportClose(outcome);
      }
      return;
    default:
      return;
  }
}

// A push goes on to disconnect, with pushAborted_ suppressing its OnPushResponse. A file transfer
// returns to ready first, so the owner can start another operation from OnAbortResponse.
void ObexClientSession::FinishAbort(Outcome outcome) {
  abortWanted_ = false;
  if (opp_) {
    pushAborted_ = true;
    SendDisconnect();
  } else {
    phase_ = Phase::ready;
  }
  ReportAbort(outcome);
}

// For a push the result is only stored here, and OnPushResponse waits until the disconnect
// exchange ends. A file transfer reports at once and keeps its connection.
void ObexClientSession::PutDone(Outcome outcome) {
  if (opp_) {
    pushOutcome_ = outcome;
    SendDisconnect();
  } else {
    phase_ = Phase::ready;
    ReportPut(outcome);
  }
}

// The link or the device is gone: the running operation ends with `o`.
void ObexClientSession::Ended(Outcome o) {
  const Phase was = phase_;
  // Set before any report, so the owner's callback finds the session idle and may start a new one.
  // The saved phase decides which callback is due.
  phase_ = Phase::idle;
  switch (was) {
    case Phase::linking:
    case Phase::connecting:
      if (opp_) ReportPut(o);
      else ReportOpen(o);
      break;
    case Phase::putting:
      ReportPut(o);
      break;
    case Phase::setting_path:
      ReportPath(o);
      break;
    case Phase::aborting:
      ReportAbort(o);
      break;
    case Phase::disconnecting:
      if (opp_) {
        if (!pushAborted_) ReportPut(pushOutcome_);
      } else {
        // The link ended while closing, which is what the owner asked for, so it counts as
        // success.
        ReportClose(Outcome::success);
      }
      break;
    case Phase::ready:
      ReportClose(o);
      break;
    case Phase::idle:
      break;
  }
}

void ObexClientSession::OnTimer(uint32_t id) {
  Guard guard(*this);
  if (id == kAbortedTimer) {
    ReportAbort(Outcome::success);
    return;
  }
  if (id == kAbortGraceTimer) {
    // A grace timer armed from the last OnProgress can expire after the abort was already
    // answered; it then does nothing.
    if (phase_ != Phase::putting || !abortWanted_) return;
    obex::Packet abort;
    abort.code = obex::kAbort;
    if (haveConnectionId_) abort.AddU32(obex::kHeaderConnectionId, connectionId_);
    phase_ = Phase::aborting;
    Send(obex::Encode(abort));
    return;
  }
  // A response timer that fires with no exchange running is ignored.
  if (id != kResponseTimer || phase_ == Phase::idle || phase_ == Phase::ready) return;
  DropLink();
  Ended(Outcome::timeout);
}

void ObexClientSession::ReportProgress() {
  // The callback takes a mutable pointer and runs without the lock, so it gets a copy and not
  // name_ itself.
  std::u16string name = name_;
  const LONG current = static_cast<LONG>(acked_), total = static_cast<LONG>(body_.size());
  // With the lock released, the owner may call Abort from OnProgress, even through another thread
  // that it waits for.
  Unlocked([&] {
    if (opp_)
      opp_->OnProgress(OPP_RESULT_SUCCESS, bda_, name.data(), current, total);
    else
      ftp_->OnProgress(FTP_RESULT_SUCCESS, name.data(), current, total);
  });
}

void ObexClientSession::ReportOpen(Outcome o) {
  if (ftp_) Unlocked([&] { ftp_->OnOpenResponse(FtpResult(o)); });
}

void ObexClientSession::ReportPut(Outcome o) {
  std::u16string name = name_;
  Unlocked([&] {
    if (opp_)
      opp_->OnPushResponse(OppResult(o), bda_, name.data());
    else
      ftp_->OnPutResponse(FtpResult(o), name.data());
  });
}

void ObexClientSession::ReportPath(Outcome o) {
  std::u16string folder = folder_;
  if (ftp_) Unlocked([&] { ftp_->OnChangeFolderResponse(FtpResult(o), folder.data()); });
}

void ObexClientSession::ReportClose(Outcome o) {
  if (ftp_) Unlocked([&] { ftp_->OnCloseResponse(FtpResult(o)); });
}

void ObexClientSession::ReportAbort(Outcome o) {
  Unlocked([&] {
    if (opp_)
      opp_->OnAbortResponse(OppResult(o));
    else
      ftp_->OnAbortResponse(FtpResult(o));
  });
}
