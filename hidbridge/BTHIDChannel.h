// CBTHIDChannel: one end of an HID L2CAP channel, both a user-interface
// thread (the channel's home and stop target) and an SDK connection whose
// callbacks arrive on the SDK's threads.
#pragma once

#include "afxwin.h"
#include "BtIfClasses.h"

// The L2CAP configuration a completed connection asks of each channel.
void FillInterruptConfig(tL2CAP_CONFIG_INFO* config);
void FillControlConfig(tL2CAP_CONFIG_INFO* config);

class CBTHIDChannel : public CWinThread, public CL2CapConn {
  DECLARE_DYNCREATE(CBTHIDChannel)

 public:
  CBTHIDChannel();
  ~CBTHIDChannel() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The peer of this end; all zero while the slot is idle.
  BOOL IsIdle() const;
  BOOL HasPeer(const BD_ADDR address) const;
  void ClearPeer();
};

// Starts a channel thread and raises it to time-critical priority; FALSE
// (and the object freed) when the thread cannot be started.
BOOL StartChannelThread(CBTHIDChannel* channel);
