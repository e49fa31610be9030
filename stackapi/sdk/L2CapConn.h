// CL2CapConn: one L2CAP channel end.  A program derives from it and
// overrides the callbacks, which arrive on the SDK's threads.
//
// Server side: Listen, then OnIncomingConnection (m_RemoteBdAddr names the
// caller), Accept, OnConnected.  Client side: Connect, OnConnected, or
// OnRemoteDisconnected with L2CAP_CONN_REFUSED_REASON when the peer
// refuses.  OnDataReceived brings one packet per call.
#pragma once

#include <memory>

#include "BtIfDefinitions.h"
#include "L2CapIf.h"

struct CL2CapConnImpl;

class CL2CapConn {
 public:
  CL2CapConn();
  virtual ~CL2CapConn();
  CL2CapConn(const CL2CapConn&) = delete;
  CL2CapConn& operator=(const CL2CapConn&) = delete;

  // Waits for the next incoming connection on the interface's PSM.
  BOOL Listen(CL2CapIf* p_if);
  // Answers OnIncomingConnection.
  BOOL Accept(UINT16 desired_mtu = L2CAP_DEFAULT_MTU);
  BOOL Reject(UINT16 reason);
  // Connects to the PSM of the interface on a device.
  BOOL Connect(CL2CapIf* p_if, BD_ADDR p_bd_addr, UINT16 desired_mtu = L2CAP_DEFAULT_MTU);
  // Sends a configuration request on an open channel; `p_cfg->result`
  // receives the peer's answer.
  BOOL Reconfigure(tL2CAP_CONFIG_INFO* p_cfg);
  BOOL SwitchRole(MASTER_SLAVE_ROLE new_role);
  // Sends one packet (at most the peer's MTU).
  BOOL Write(void* p_data, UINT16 length, UINT16* p_len_written);
  // Closes the channel, or stops listening.  No callback follows.
  void Disconnect();

  virtual void OnIncomingConnection();
  virtual void OnConnectPendingReceived();
  virtual void OnConnected();
  virtual void OnDataReceived(void* p_data, UINT16 length);
  virtual void OnCongestionStatus(BOOL is_congested);
  virtual void OnRemoteDisconnected(UINT16 reason);

  // The peer: set by the program before Connect, by the SDK on an incoming
  // connection.
  BD_ADDR m_RemoteBdAddr;
  // MTUs once connected: ours and the peer's.
  UINT16 m_dwLocalMtu = 0;
  UINT16 m_dwRemoteMtu = 0;

 private:
  friend struct CL2CapConnImpl;
  std::unique_ptr<CL2CapConnImpl> m_pImpl;
};
