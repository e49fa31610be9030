// The OBEX client behind COppClient and CFtpClient: one L2CAP channel to
// the device's GOEP PSM, CONNECT, PUT in packets that fit the negotiated
// size, SETPATH, ABORT and DISCONNECT, with a response time-out.  It runs
// on the SDK's delivery thread and reports to its owner's callbacks there.
#pragma once

#include <string>

#include "FtpClient.h"
#include "OppClient.h"
#include "obex.h"
#include "sdk_runtime.h"

struct ObexClientSession : tessary::EventTarget {
  // Outcomes of the client's operations, before they are mapped to the
  // owner's result codes.
  enum class Outcome { success, fail, no_connection, forbidden, not_found, aborted, timeout, file_error, disconnected };

  explicit ObexClientSession(COppClient* opp);
  explicit ObexClientSession(CFtpClient* ftp);
  ~ObexClientSession() override;

  // Object push: connect, put one object, disconnect.
  OPP_RETURN_CODE Push(const UINT8* bda, const WCHAR* path, const CSdpDiscoveryRec& rec);
  // File transfer.
  FTP_RETURN_CODE Open(const UINT8* bda, const CSdpDiscoveryRec& rec);
  FTP_RETURN_CODE Put(const WCHAR* path);
  FTP_RETURN_CODE SetPath(const WCHAR* folder);
  FTP_RETURN_CODE Close();
  // Both.
  bool Abort();

  void OnHostEvent(const btworld::HostEvent& e) override;
  void OnTimer(uint32_t id) override;

 private:
  enum class Phase { idle, linking, connecting, ready, putting, setting_path, aborting, disconnecting };

  bool Busy() const { return phase_ != Phase::idle && phase_ != Phase::ready; }
  bool LoadFile(const WCHAR* path);
  bool StartLink(const UINT8* bda, const CSdpDiscoveryRec& rec);
  void Send(const btworld::Bytes& packet);
  void SendConnect();
  void SendPutPacket();
  void SendDisconnect();
  void OnResponse(const btworld::obex::Packet& rsp);
  void PutDone(Outcome outcome);
  void Ended(Outcome outcome);
  void DropLink();

  // Callbacks into the owner.
  void ReportProgress();
  void ReportOpen(Outcome o);
  void ReportPut(Outcome o);
  void ReportPath(Outcome o);
  void ReportClose(Outcome o);
  void ReportAbort(Outcome o);

  // Guards the session between the caller's thread and the delivery
  // thread; released around every callback into the owner.
  struct Guard {
    explicit Guard(ObexClientSession& s) : s(s) { EnterCriticalSection(&s.lock_); }
    ~Guard() { LeaveCriticalSection(&s.lock_); }
    ObexClientSession& s;
  };
  template <typename F>
  void Unlocked(F&& f) {
    LeaveCriticalSection(&lock_);
    f();
    EnterCriticalSection(&lock_);
  }
  void FinishAbort(Outcome o);

  CRITICAL_SECTION lock_;
  COppClient* opp_ = nullptr;
  CFtpClient* ftp_ = nullptr;
  tessary::Runtime& runtime_;  // the radio of the creating thread's machine
  uint32_t token_;
  Phase phase_ = Phase::idle;
  BD_ADDR bda_{};
  uint16_t mtu_ = L2CAP_DEFAULT_MTU;
  uint16_t maxPacket_ = btworld::obex::kMinPacket;
  uint32_t connectionId_ = 0;
  bool haveConnectionId_ = false;
  bool obexConnected_ = false;
  // The object being put.
  std::u16string name_;
  std::u16string folder_;
  btworld::Bytes body_;
  size_t sent_ = 0;      // bytes in packets sent
  size_t acked_ = 0;     // bytes the device acknowledged
  bool finalSent_ = false;
  bool abortWanted_ = false;
  Outcome pushOutcome_ = Outcome::success;
  bool pushAborted_ = false;
};
